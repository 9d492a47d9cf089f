// A fresh Record whose MP3 stream cannot be opened: the encoder's own box appears and no
// recording starts, since nothing could reach the file. Run beside a stand-in "lame_enc.dll"
// that fails as the test tells it to.

#include <gtest/gtest.h>

#include "FakeLameControl.h"
#include "MessageBoxRecorder.h"
#include "RecordingWindow.h"
#include "TempFolder.h"

TEST(RecordEncoderFailure, TheEncodersBoxAppearsAndNothingStarts)
{
    // Held by the test too, so that its behaviour is set before the window loads it.
    const HMODULE lame = LoadLibraryW(L"lame_enc.dll");
    ASSERT_NE(lame, nullptr);
    const auto reset =
        reinterpret_cast<FAKELAME_RESET>(reinterpret_cast<void (*)()>(GetProcAddress(lame, "FakeLame_Reset")));
    ASSERT_NE(reset, nullptr);
    FakeLameBehaviour behaviour;
    behaviour.initError = 7;
    reset(&behaviour);

    MessageBoxRecorder boxes;
    TempFolder folder;
    const std::wstring path = folder / L"录音.mp3";
    {
        RecordingWindow window;
        window.TypePath(path);
        window.Record();
        EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{L"Error opening encoding stream (7)"});
        EXPECT_EQ(window.State(), 0);
        EXPECT_EQ(window.Title(), L"Larkdeck v1.0");
        EXPECT_FALSE(IsWindowEnabled(window.Control(IDC_STOP_RECORD)));
        const bool probeOpen = window.OnUi([&] { return window.Dialog().m_pWriteProbe != nullptr; });
        EXPECT_FALSE(probeOpen);
    }
    EXPECT_TRUE(TempFolder::Exists(path));
    EXPECT_EQ(TempFolder::Contents(path), "");
    EXPECT_EQ(boxes.Texts().size(), 1u);
    FreeLibrary(lame);
}
