// What a fresh Record does when it cannot record as asked: the output path cannot be created,
// opened or written, is too long, or cannot be written through the ANSI code page exactly; no
// microphone is found. Each shows exactly its box (the system's own text for file errors) or
// nothing, and leaves the state word as the table of outcomes says.

#include <gtest/gtest.h>

#include <string>

#include "DSCaptureSession.h"
#include "MessageBoxRecorder.h"
#include "RecordingWindow.h"
#include "ScriptedMixer.h"
#include "TempFolder.h"

namespace {

// The system's text for an error code, as a box shows it: without its final line feed.
std::wstring SystemText(DWORD error)
{
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM, nullptr,
                   error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = text ? text : L"";
    LocalFree(text);
    if (!message.empty() && message.back() == L'\n')
        message.pop_back();
    return message;
}

LONGLONG FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    return (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

} // namespace

TEST(RecordFailure, FileErrorsShowTheSystemsTextAndStartNothing)
{
    MessageBoxRecorder boxes;
    TempFolder folder;
    // Held open without sharing, so that it exists but cannot be opened for reading.
    const std::wstring locked = folder / L"locked.mp3";
    const HANDLE holder = CreateFileW(locked.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    // A folder opens for reading but cannot be written as a file.
    const std::wstring subfolder = folder / L"takes.mp3";
    ASSERT_TRUE(CreateDirectoryW(subfolder.c_str(), nullptr));
    // One character more than a path may have; the file its first 259 characters name exists
    // and must not be emptied.
    const std::wstring prefix = folder.Path();
    const std::wstring tooLong = prefix + std::wstring(MAX_PATH - prefix.size() - 4, L'a') + L".mp3";
    ASSERT_EQ(tooLong.size(), static_cast<size_t>(MAX_PATH));
    const std::wstring cut = tooLong.substr(0, MAX_PATH - 1);
    TempFolder::Write(cut, "earlier take");

    const struct {
        const char* what;
        std::wstring path;
        DWORD error;
    } cases[] = {
        {"a folder that does not exist", folder / L"missing\\录音.mp3", ERROR_PATH_NOT_FOUND},
        {"an empty path box", L"", ERROR_PATH_NOT_FOUND},
        {"a file that exists but cannot be opened", locked, ERROR_SHARING_VIOLATION},
        {"a folder", subfolder, ERROR_ACCESS_DENIED},
        {"a path longer than a path may be", tooLong, ERROR_FILENAME_EXCED_RANGE},
    };
    RecordingWindow window;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.Clear();
        window.TypePath(c.path);
        window.Record();
        EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{SystemText(c.error)});
        EXPECT_EQ(window.State(), 0);
        EXPECT_EQ(window.Title(), L"Larkdeck v1.0");
        EXPECT_FALSE(IsWindowEnabled(window.Control(IDC_STOP_RECORD)));
    }
    EXPECT_FALSE(TempFolder::Exists(folder / L"missing"));
    CloseHandle(holder);
    EXPECT_EQ(FileSize(locked), 0);
    EXPECT_EQ(TempFolder::Contents(cut), "earlier take");
}

// The file functions take the path in the ANSI code page (936 here). A name it cannot carry
// exactly is refused with the system's text before anything is created or opened: not even
// a look-alike that the code page "best fits" to, which names another file.
TEST(RecordFailure, APathTheAnsiCodePageCannotCarryExactlyIsRefused)
{
    MessageBoxRecorder boxes;
    TempFolder folder;
    const std::wstring lookAlike = folder / L"take2.mp3";
    TempFolder::Write(lookAlike, "earlier take");
    const struct {
        const char* what;
        std::wstring name;
    } cases[] = {
        {"a letter outside the code page", L"\u0e01.mp3"},
        {"a character the code page best-fits to another", L"take\u00b2.mp3"},
    };
    RecordingWindow window;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.Clear();
        const std::wstring path = folder / c.name;
        window.TypePath(path);
        window.Record();
        EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{SystemText(ERROR_NO_UNICODE_TRANSLATION)});
        EXPECT_EQ(window.State(), 0);
        EXPECT_FALSE(TempFolder::Exists(path));
        const bool probeOpen = window.OnUi([&] { return window.Dialog().m_pWriteProbe != nullptr; });
        EXPECT_FALSE(probeOpen);
    }
    EXPECT_EQ(TempFolder::Contents(lookAlike), "earlier take");
}

// No recording device is microphone-only: no microphone is chosen, the graph gets no source
// and is not kept, and the recording runs without capturing. The next Record tries the build
// again.
TEST(RecordFailure, WithoutAMicrophoneTheRecordingRunsWithoutCapturing)
{
    ScriptedMixer mixer;
    ScriptedWaveIn card;
    card.name = L"Line Card";
    card.mixerId = 0;
    mixer.waveIns = {card};
    ScriptedMixerDevice lineOnly;
    lineOnly.sources.push_back(ScriptedSource(1, MIXERLINE_COMPONENTTYPE_SRC_LINE, L"Line In"));
    mixer.mixers = {lineOnly};

    MessageBoxRecorder boxes;
    TempFolder folder;
    RecordingWindow window;
    for (const wchar_t* name : {L"first.mp3", L"second.mp3"}) {
        SCOPED_TRACE(std::string(name, name + wcslen(name)));
        const std::wstring path = folder / name;
        window.TypePath(path);
        window.Record();
        EXPECT_EQ(window.State(), 0x06);
        const bool graphless = window.OnUi([&] {
            return !window.Dialog().m_pMixer && !window.Dialog().m_pCaptureSession->GetRecordingGraph() &&
                   window.Dialog().m_pCaptureSession->GetDevices().empty();
        });
        EXPECT_TRUE(graphless);
        window.Keep(1.0);
        window.Stop();
        EXPECT_EQ(window.State(), 0x10);
        // The encoder's stream was opened and finished on a file that received no audio.
        EXPECT_TRUE(TempFolder::Exists(path));
        EXPECT_LT(FileSize(path), 2000);
    }
    EXPECT_TRUE(boxes.Texts().empty());
}

// Run with the audio server out of reach: the machine has no audio capture device. The
// output file is created, empty, and the box says so.
TEST(NoCaptureDevice, RecordSaysThatThereIsNoRecordingDevice)
{
    MessageBoxRecorder boxes;
    TempFolder folder;
    const std::wstring path = folder / L"录音.mp3";
    RecordingWindow window;
    const bool noDevices = window.OnUi([&] {
        return window.Dialog().m_pCaptureSession->GetEnumGraph()->GetDeviceMap().empty();
    });
    ASSERT_TRUE(noDevices) << "this test needs a machine without audio capture devices";
    window.TypePath(path);
    window.Record();
    EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{L"本机无可用录音设备"});
    EXPECT_EQ(window.State(), 0);
    EXPECT_EQ(FileSize(path), 0);
}
