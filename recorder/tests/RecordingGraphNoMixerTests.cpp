#include <gtest/gtest.h>

#include "CaptureTesting.h"
#include "DSCaptureSession.h"
#include "MessageBoxRecorder.h"

namespace {

TEST(RecordingGraphWithoutMixerLibrary, BuildLeavesNoMixerNoGraphAndShowsNothing)
{
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring beside = program;
    beside = beside.substr(0, beside.find_last_of(L'\\') + 1) + L"Crellan.dll";
    ASSERT_EQ(GetFileAttributesW(beside.c_str()), INVALID_FILE_ATTRIBUTES) << "this test runs without the mixer";

    StaApartment com;
    MessageBoxRecorder boxes;
    DSCaptureSession session;
    IBaseFilter* mixer = reinterpret_cast<IBaseFilter*>(1);
    const CaptureFormat format = {44100, 16, 2};
    session.BuildRecordingGraph(&mixer, &format, 2, DisplayNameOf(kTestMicrophone).c_str(), L"");
    EXPECT_EQ(mixer, nullptr);
    EXPECT_EQ(session.GetRecordingGraph(), nullptr);
    // The device that bound stays with the session.
    ASSERT_EQ(session.GetDevices().size(), 1u);
    EXPECT_EQ(session.GetDevices()[0]->GetFriendlyName().str(), kTestMicrophone);
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_EQ(GetModuleHandleW(L"Crellan.dll"), nullptr);
    // Without a graph there is nothing to run, and Run does not say that it ran.
    EXPECT_TRUE(FAILED(session.Run()));
    session.Pause();
    session.Stop();
}

} // namespace
