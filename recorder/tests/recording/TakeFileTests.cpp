// What a take does to the file at its path: a take that captured no sound leaves the file as it
// was and says so; a take over an existing file that this window has not recorded asks first;
// sound that the take had to drop is reported when it ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DSCaptureSession.h"
#include "LoopbackTesting.h"
#include "MessageBoxRecorder.h"
#include "RecordedFile.h"
#include "RecordingWindow.h"
#include "TempFolder.h"
#include "TestServerMicrophone.h"

namespace {

// What an earlier take, or a song, holds: bytes that no take writes.
const std::string kEarlierBytes = std::string("ID3\x04\0\0\0\0\0\0 an earlier take", 26) + std::string(3000, '\x5a');

std::wstring OverwriteQuestion(const std::wstring& path)
{
    return L"文件 " + path + L" 已经存在。\n录音会覆盖它原有的内容,要继续录音吗?";
}

std::wstring NoSoundNotice(const std::wstring& path)
{
    return L"这次录音没有录到任何声音,请检查麦克风。\n文件 " + path + L" 没有写入,保持录音前的样子。";
}

// While alive, the test microphone's sink is suspended: its monitor delivers nothing.
class SuspendedMicrophone {
public:
    SuspendedMicrophone() : m_suspended(Pactl("suspend-sink LarkMic 1") == 0) {}
    ~SuspendedMicrophone() { Pactl("suspend-sink LarkMic 0"); }
    SuspendedMicrophone(const SuspendedMicrophone&) = delete;
    SuspendedMicrophone& operator=(const SuspendedMicrophone&) = delete;
    bool Suspended() const { return m_suspended; }

private:
    bool m_suspended;
};

// The process's working folder, as it was, again when the test ends.
class WorkingFolderKept {
public:
    WorkingFolderKept() { GetCurrentDirectoryW(MAX_PATH, m_folder); }
    ~WorkingFolderKept() { SetCurrentDirectoryW(m_folder); }
    WorkingFolderKept(const WorkingFolderKept&) = delete;
    WorkingFolderKept& operator=(const WorkingFolderKept&) = delete;

private:
    wchar_t m_folder[MAX_PATH] = {};
};

class MicrophoneThatDeliversNothing : public TestServerMicrophone {
protected:
    MicrophoneThatDeliversNothing() : TestServerMicrophone(CAPTURE_THAT_DELIVERS_NOTHING_INSTANCE) {}
};

} // namespace

// The microphone runs but its sound never comes (a suspended device): the take ends with a box
// that says so, and the path holds what it held before, byte for byte, or nothing at all.
TEST_F(MicrophoneThatDeliversNothing, ATakeWithoutSoundSaysSoAndLeavesThePathAsItWas)
{
    MessageBoxRecorder boxes;
    const std::wstring earlier = m_folder / L"earlier.mp3";
    TempFolder::Write(earlier, kEarlierBytes);
    const struct {
        const char* what;
        std::wstring path;
        bool existed;
    } cases[] = {
        {"an earlier take", earlier, true},
        {"a new file", m_folder / L"new.mp3", false},
    };
    RecordingWindow window;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.Clear();
        window.TypePath(c.path);
        window.Record();
        EXPECT_EQ(window.State(), 0x06);
        window.Keep(1.0);
        window.Stop();
        EXPECT_EQ(window.State(), 0x10);
        std::vector<std::wstring> expected;
        if (c.existed)
            expected.push_back(OverwriteQuestion(c.path));
        expected.push_back(NoSoundNotice(c.path));
        EXPECT_EQ(boxes.Texts(), expected);
        EXPECT_EQ(TempFolder::Exists(c.path), c.existed);
        if (c.existed) {
            EXPECT_EQ(TempFolder::Contents(c.path), kEarlierBytes);
        }
    }
}

// The real test microphone, its sink suspended for the whole of a second take into the file of
// the first: the retake says that it captured nothing, and the first take stays byte for byte.
TEST(RecordWithoutSound, ARetakeWhileTheMicrophoneIsSuspendedLeavesTheFirstTakeAsItWas)
{
    MessageBoxRecorder boxes;
    TempFolder folder;
    const std::wstring path = folder / L"take.mp3";
    RecordingWindow window;
    window.TypePath(path);
    window.Record();
    window.Keep(1.0);
    window.Stop();
    ASSERT_TRUE(boxes.Texts().empty());
    const std::string first = TempFolder::Contents(path);
    ASSERT_GT(first.size(), 10000u) << "the first take holds no second of sound";
    {
        SuspendedMicrophone suspended;
        ASSERT_TRUE(suspended.Suspended());
        window.Record();
        EXPECT_EQ(window.State(), 0x06);
        window.Keep(2.0);
        window.Stop();
    }
    EXPECT_EQ(window.State(), 0x10);
    EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{NoSoundNotice(path)});
    EXPECT_TRUE(TempFolder::Contents(path) == first) << "the first take was changed";
}

// A file that exists (a song picked to play, a name typed by mistake) is recorded over only
// when the user says Yes; No leaves the file and the window as they were. A file this window
// has recorded itself, by whatever spelling of its path, is taken again without a question.
TEST(RecordOverFile, RecordAsksBeforeRecordingOverAFileThisWindowDidNotRecord)
{
    MessageBoxRecorder boxes;
    TempFolder folder;
    const std::wstring song = folder / L"song.mp3";
    TempFolder::Write(song, kEarlierBytes);
    const std::wstring fresh = folder / L"fresh.mp3";
    RecordingWindow window;

    // A new file: nothing to ask.
    window.TypePath(fresh);
    window.Record();
    EXPECT_EQ(window.State(), 0x06);
    window.Keep(0.5);
    window.Stop();
    EXPECT_TRUE(boxes.Texts().empty());

    boxes.AnswerYesNo(IDNO);
    window.TypePath(song);
    window.Record();
    EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{OverwriteQuestion(song)});
    EXPECT_EQ(window.State(), 0x10);
    EXPECT_EQ(window.Title(), L"录音已停止 Larkdeck v1.0");
    const bool untouched = window.OnUi([&] { return window.Dialog().m_pWriteProbe == nullptr; });
    EXPECT_TRUE(untouched);
    EXPECT_EQ(TempFolder::Contents(song), kEarlierBytes);

    boxes.Clear();
    boxes.AnswerYesNo(IDYES);
    window.Record();
    EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{OverwriteQuestion(song)});
    EXPECT_EQ(window.State(), 0x06);
    window.Keep(1.0);
    window.Stop();
    EXPECT_EQ(window.State(), 0x10);
    const RecordedFile taken = ReadRecordedFile(song, folder.Path());
    ASSERT_TRUE(taken.decoded) << taken.log;
    EXPECT_GT(taken.Seconds(), 0.5);

    // The window's own files, the fresh one and the song it has now recorded, again.
    boxes.AnswerYesNo(IDNO);
    const std::wstring again[] = {fresh, folder / L"SONG.MP3"};
    for (const std::wstring& path : again) {
        boxes.Clear();
        window.TypePath(path);
        window.Record();
        EXPECT_EQ(window.State(), 0x06);
        window.Keep(0.5);
        window.Stop();
        EXPECT_TRUE(boxes.Texts().empty());
    }
}

// Sound the ring cannot hold even at its bound of twelve seconds is dropped, and the take says
// how much, once, when it ends. Thirteen seconds reach the ring at once here, as after a writer
// held up that long (while the take is paused, so that the graph adds nothing meanwhile).
TEST(DroppedSound, SoundBeyondTheRingsBoundIsReportedOnceWhenTheTakeEnds)
{
    MessageBoxRecorder boxes;
    TempFolder folder;
    const std::wstring path = folder / L"dropped.mp3";
    RecordingWindow window;
    window.TypePath(path);
    window.Record();
    ASSERT_EQ(window.State(), 0x06);
    window.Keep(0.5);
    window.Pause();
    window.Keep(0.5);
    CQueueBuffer* ring = window.OnUi([&] {
        return window.Dialog().m_pCaptureSession->GetRecordingGraph()->GetGrabberCallback().GetQueueBuffer();
    });
    const std::vector<BYTE> thirteenSeconds(13 * 176400, 0);
    ring->Write(thirteenSeconds.data(), static_cast<int>(thirteenSeconds.size()));
    window.Keep(0.5);
    window.Stop();
    EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{L"写入文件跟不上录音,文件 " + path + L" 中缺少了 1.0 秒的声音。"});
    EXPECT_EQ(window.State(), 0x10);

    // The next take starts with nothing dropped.
    boxes.Clear();
    window.Record();
    window.Keep(0.5);
    window.Stop();
    EXPECT_TRUE(boxes.Texts().empty());
}

// The window's own file typed again under other spellings that name it: its short name, a
// slash for a backslash, a detour through its folder's parent, a trailing dot, which Windows
// drops. None asks.
TEST(RecordOverFile, NoSpellingOfAFileThisWindowRecordedAsks)
{
    MessageBoxRecorder boxes;
    boxes.AnswerYesNo(IDNO);
    TempFolder folder;
    const std::wstring path = folder / L"a take with a long name.mp3";
    RecordingWindow window;
    window.TypePath(path);
    window.Record();
    window.Keep(0.5);
    window.Stop();
    ASSERT_TRUE(boxes.Texts().empty());

    wchar_t shortPath[MAX_PATH] = {};
    ASSERT_GT(GetShortPathNameW(path.c_str(), shortPath, MAX_PATH), 0u);
    ASSERT_NE(std::wstring(shortPath), path) << "no short name to try";
    std::wstring slashes = path;
    std::replace(slashes.begin(), slashes.end(), L'\\', L'/');
    const std::wstring parent = folder.Path().substr(0, folder.Path().find_last_of(L'\\', folder.Path().size() - 2) + 1);
    const std::wstring detour = folder.Path() + L"..\\" + folder.Path().substr(parent.size()) + L"a take with a long name.mp3";
    const struct {
        const char* what;
        std::wstring path;
    } spellings[] = {
        {"short name", shortPath},
        {"slashes", slashes},
        {"detour", detour},
        {"trailing dot", path + L"."},
    };
    for (const auto& s : spellings) {
        SCOPED_TRACE(s.what);
        boxes.Clear();
        window.TypePath(s.path);
        window.Record();
        EXPECT_EQ(window.State(), 0x06);
        window.Keep(0.3);
        window.Stop();
        EXPECT_TRUE(boxes.Texts().empty());
    }
}

// A path typed without its folder names a file in the working folder, which the open-file box
// (Browse) moves while a take runs. The take keeps to the file its path named when it started:
// a file of that name in the new working folder is another one, left alone by the take's end,
// and recording into it asks first.
TEST(RecordOverFile, ATakeKeepsToTheFileItsPathNamedWhenItStarted)
{
    MessageBoxRecorder boxes;
    boxes.AnswerYesNo(IDNO);
    TempFolder first;
    TempFolder second;
    TempFolder::Write(second / L"take.mp3", kEarlierBytes);
    const WorkingFolderKept kept;
    RecordingWindow window;
    ASSERT_TRUE(SetCurrentDirectoryW(first.Path().c_str()));
    window.TypePath(L"take.mp3");
    window.Record();
    EXPECT_EQ(window.State(), 0x06);
    window.Keep(1.0);
    SetCurrentDirectoryW(second.Path().c_str());
    window.Stop();
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_EQ(TempFolder::Contents(second / L"take.mp3"), kEarlierBytes);
    const RecordedFile taken = ReadRecordedFile(first / L"take.mp3", first.Path());
    ASSERT_TRUE(taken.decoded) << taken.log;
    EXPECT_TRUE(taken.infoTag);
    EXPECT_GT(taken.Seconds(), 0.5);

    window.Record();
    EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{OverwriteQuestion(second / L"take.mp3")});
    EXPECT_EQ(window.State(), 0x10);
    EXPECT_EQ(TempFolder::Contents(second / L"take.mp3"), kEarlierBytes);
}
