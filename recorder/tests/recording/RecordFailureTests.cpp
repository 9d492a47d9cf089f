// What a fresh Record does when it cannot record as asked: the output path cannot be created,
// opened or written, is too long, or cannot be written through the ANSI code page exactly; no
// microphone is found; there is no recording device; the encoder pump cannot start. Each
// shows exactly its box (the system's own text for file and system errors) and leaves the
// state word as it was; those refused before anything was opened leave the file at the path
// as it was too.

#include <gtest/gtest.h>

#include <control.h>
#include <errors.h>

#include <string>

#include "CaptureTestIds.h"
#include "DSCaptureSession.h"
#include "MessageBoxRecorder.h"
#include "RecordingWindow.h"
#include "ScriptedMixer.h"
#include "TempFolder.h"
#include "TestServerMicrophone.h"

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

// After a refused start the window is as before it: stopped, with its first title, and
// nothing to stop.
void ExpectStoppedAsAtStart(RecordingWindow& window)
{
    EXPECT_EQ(window.State(), 0);
    EXPECT_EQ(window.Title(), L"Larkdeck v1.0");
    EXPECT_FALSE(IsWindowEnabled(window.Control(IDC_STOP_RECORD)));
}

LONGLONG FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    return (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// While alive, the program's own calls of CreateThread fail for the encoder pump as on a
// machine out of memory: the import of CreateThread in the program's module points at a
// stand-in that refuses that one thread start and passes every other on.
class PumpThreadsFail {
public:
    PumpThreadsFail()
    {
        s_real = reinterpret_cast<CreateThreadFunction>(
            reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CreateThread")));
        m_patched = Repoint(reinterpret_cast<void*>(s_real), reinterpret_cast<void*>(&CreateThreadUnlessPump));
    }
    ~PumpThreadsFail() { Repoint(reinterpret_cast<void*>(&CreateThreadUnlessPump), reinterpret_cast<void*>(s_real)); }
    PumpThreadsFail(const PumpThreadsFail&) = delete;
    PumpThreadsFail& operator=(const PumpThreadsFail&) = delete;
    bool Patched() const { return m_patched; }

private:
    using CreateThreadFunction = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD,
                                                 LPDWORD);

    static HANDLE WINAPI CreateThreadUnlessPump(LPSECURITY_ATTRIBUTES attributes, SIZE_T stack,
                                                LPTHREAD_START_ROUTINE start, LPVOID param, DWORD flags, LPDWORD id)
    {
        if (start == &CLarkdeckDlg::RecordPumpThread) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        return s_real(attributes, stack, start, param, flags, id);
    }

    // Points every import slot of the program's module that holds `from` at `to`.
    static bool Repoint(void* from, void* to)
    {
        auto* base = reinterpret_cast<unsigned char*>(GetModuleHandleW(nullptr));
        const auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
        const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        bool repointed = false;
        for (auto* module = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
             imports.VirtualAddress && module->Name; ++module) {
            for (auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk); slot->u1.Function;
                 ++slot) {
                if (reinterpret_cast<void*>(slot->u1.Function) != from)
                    continue;
                DWORD protection = 0;
                VirtualProtect(&slot->u1.Function, sizeof(slot->u1.Function), PAGE_READWRITE, &protection);
                slot->u1.Function = reinterpret_cast<ULONG_PTR>(to);
                VirtualProtect(&slot->u1.Function, sizeof(slot->u1.Function), protection, &protection);
                repointed = true;
            }
        }
        return repointed;
    }

    static CreateThreadFunction s_real;
    bool m_patched = false;
};

PumpThreadsFail::CreateThreadFunction PumpThreadsFail::s_real = nullptr;

// The boxes of a start refused for `refusal`: over an existing file, the question whether to
// record over it comes first (answered Yes).
std::vector<std::wstring> Asked(bool existed, const std::wstring& path, const std::wstring& refusal)
{
    std::vector<std::wstring> boxes;
    if (existed)
        boxes.push_back(L"文件 " + path + L" 已经存在。\n录音会覆盖它原有的内容,要继续录音吗?");
    boxes.push_back(refusal);
    return boxes;
}

// The state of the recording graph, as its filter graph manager reports it; -1 without one.
int GraphState(RecordingWindow& window)
{
    return window.OnUi([&] {
        DSAudioGraph* graph = window.Dialog().m_pCaptureSession->GetRecordingGraph();
        IMediaControl* control = nullptr;
        if (!graph || !graph->GetGraphBuilder() ||
            FAILED(graph->GetGraphBuilder()->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control))))
            return -1;
        OAFilterState state = -1;
        const HRESULT hr = control->GetState(5000, &state);
        control->Release();
        return hr == S_OK ? static_cast<int>(state) : -1;
    });
}

// DirectShow's text for a result, as the window shows it when its graph will not run.
std::wstring GraphErrorText(HRESULT hr)
{
    wchar_t text[160] = {};
    AMGetErrorTextW(hr, text, 160);
    return text;
}

// A microphone-only device named after a capture filter of the test server that connects but
// will not start, as a device that another program holds.
class MicrophoneThatWillNotStart : public TestServerMicrophone {
protected:
    explicit MicrophoneThatWillNotStart(const wchar_t* instance) : TestServerMicrophone(instance) {}
};

// Its filter pauses but will not run.
class MicrophoneThatWillNotRun : public MicrophoneThatWillNotStart {
protected:
    MicrophoneThatWillNotRun() : MicrophoneThatWillNotStart(CAPTURE_THAT_WILL_NOT_RUN_INSTANCE) {}
};

// Its filter will not even pause: the graph fails on the way to running, with the other
// filters already paused.
class MicrophoneThatWillNotPause : public MicrophoneThatWillNotStart {
protected:
    MicrophoneThatWillNotPause() : MicrophoneThatWillNotStart(CAPTURE_THAT_WILL_NOT_PAUSE_INSTANCE) {}
};

// Clicks Record; false when the window's thread did not answer the click within a minute,
// far longer than a refused start takes even on a busy machine.
bool ClickRecordWithin(RecordingWindow& window)
{
    DWORD_PTR answer = 0;
    return SendMessageTimeoutW(window.Control(IDC_RECORD), BM_CLICK, 0, 0, SMTO_NORMAL, 60000, &answer) != 0;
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
        ExpectStoppedAsAtStart(window);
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

// No recording device is microphone-only: no microphone is chosen, so there is nothing to
// record. Record says so and starts nothing: no graph, the state as it was, the path's file
// as it was; the next Record looks for a microphone again.
TEST(RecordFailure, WithoutAMicrophoneRecordIsRefusedAndTheFileLeftAsItWas)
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
    const std::wstring earlier = folder / L"earlier.mp3";
    TempFolder::Write(earlier, "earlier take");
    const struct {
        const char* what;
        std::wstring path;
    } cases[] = {
        {"a new file", folder / L"first.mp3"},
        {"an earlier take", earlier},
        {"a new file, once more", folder / L"second.mp3"},
    };
    RecordingWindow window;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.Clear();
        window.TypePath(c.path);
        window.Record();
        EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{L"没有找到麦克风,无法录音!"});
        ExpectStoppedAsAtStart(window);
        const bool graphless = window.OnUi([&] {
            return !window.Dialog().m_pMixer && !window.Dialog().m_pCaptureSession->GetRecordingGraph() &&
                   window.Dialog().m_pCaptureSession->GetDevices().empty() && !window.Dialog().m_pWriteProbe;
        });
        EXPECT_TRUE(graphless);
    }
    EXPECT_FALSE(TempFolder::Exists(folder / L"first.mp3"));
    EXPECT_FALSE(TempFolder::Exists(folder / L"second.mp3"));
    EXPECT_EQ(TempFolder::Contents(earlier), "earlier take");
}

// The encoder pump's thread cannot start: nothing would reach the file, so the recording does
// not pass for running. The system's text is shown, the graph is stopped, the state is the
// stopped one again and the path's file is as it was: an earlier take keeps what it held, a
// new path gets no file. Once threads start again, so does the next recording.
TEST(RecordFailure, APumpThatCannotStartShowsTheSystemsTextAndStopsTheGraph)
{
    MessageBoxRecorder boxes;
    TempFolder folder;
    const std::wstring earlier = folder / L"earlier.mp3";
    TempFolder::Write(earlier, "earlier take");
    const struct {
        const char* what;
        std::wstring path;
        bool existed;
    } cases[] = {
        {"a new file", folder / L"first.mp3", false},
        {"an earlier take", earlier, true},
    };
    RecordingWindow window;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.Clear();
        {
            PumpThreadsFail noPump;
            ASSERT_TRUE(noPump.Patched());
            window.TypePath(c.path);
            window.Record();
        }
        EXPECT_EQ(boxes.Texts(), Asked(c.existed, c.path, SystemText(ERROR_NOT_ENOUGH_MEMORY)));
        ExpectStoppedAsAtStart(window);
        EXPECT_EQ(GraphState(window), State_Stopped);
        EXPECT_EQ(TempFolder::Exists(c.path), c.existed);
        if (c.existed) {
            EXPECT_EQ(TempFolder::Contents(c.path), "earlier take");
        }
    }
    boxes.Clear();
    window.TypePath(folder / L"second.mp3");
    window.Record();
    EXPECT_EQ(window.State(), 0x06);
    EXPECT_EQ(GraphState(window), State_Running);
    window.Keep(0.5);
    window.Stop();
    EXPECT_EQ(window.State(), 0x10);
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_GT(FileSize(folder / L"second.mp3"), 0);
}

// The graph is built but will not run: DirectShow's text is shown, the state is the stopped
// one again, and the path's file is as it was: an earlier take keeps what it held, a new path
// gets no file.
TEST_F(MicrophoneThatWillNotRun, RecordSaysWhyAndLeavesTheFileAsItWas)
{
    MessageBoxRecorder boxes;
    const std::wstring earlier = m_folder / L"earlier.mp3";
    TempFolder::Write(earlier, "earlier take");
    const struct {
        const char* what;
        std::wstring path;
        bool existed;
    } cases[] = {
        {"a new file", m_folder / L"first.mp3", false},
        {"an earlier take", earlier, true},
    };
    const std::wstring expected = GraphErrorText(CAPTURE_THAT_WILL_NOT_RUN_RESULT);
    ASSERT_FALSE(expected.empty());
    RecordingWindow window;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.Clear();
        window.TypePath(c.path);
        window.Record();
        EXPECT_EQ(boxes.Texts(), Asked(c.existed, c.path, expected));
        ExpectStoppedAsAtStart(window);
        EXPECT_EQ(TempFolder::Exists(c.path), c.existed);
        if (c.existed) {
            EXPECT_EQ(TempFolder::Contents(c.path), "earlier take");
        }
    }
}

// Each fresh start builds the graph again in place of the refused one, which is let go of
// first: every start says why, the window keeps answering, and the path's file is as it was.
TEST_F(MicrophoneThatWillNotPause, EveryRecordSaysWhyAndTheWindowKeepsAnswering)
{
    MessageBoxRecorder boxes;
    const std::wstring earlier = m_folder / L"earlier.mp3";
    TempFolder::Write(earlier, "earlier take");
    const struct {
        const char* what;
        std::wstring path;
        bool existed;
    } cases[] = {
        {"a new file", m_folder / L"first.mp3", false},
        {"an earlier take", earlier, true},
        {"a new file again", m_folder / L"second.mp3", false},
    };
    const std::wstring expected = GraphErrorText(CAPTURE_THAT_WILL_NOT_PAUSE_RESULT);
    ASSERT_FALSE(expected.empty());
    RecordingWindow window;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.Clear();
        window.TypePath(c.path);
        ASSERT_TRUE(ClickRecordWithin(window)) << "Record never returned";
        EXPECT_EQ(boxes.Texts(), Asked(c.existed, c.path, expected));
        ExpectStoppedAsAtStart(window);
        EXPECT_EQ(TempFolder::Exists(c.path), c.existed);
        if (c.existed) {
            EXPECT_EQ(TempFolder::Contents(c.path), "earlier take");
        }
    }
    EXPECT_TRUE(window.Close()) << "the window did not close";
}

// Run with the audio server out of reach: the machine has no audio capture device. The box
// says so, and no output file is created.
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
    EXPECT_FALSE(TempFolder::Exists(path));
}
