// Play, pause, resume and stop through the real player library, with the progress slider and
// the temporary ".mp3" copy; the files are MP3s made by the recorder's own encoder.

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "MainWindowSession.h"
#include "MessageBoxRecorder.h"
#include "Mp3File.h"
#include "PcmTone.h"
#include "ProgramFolderFiles.h"
#include "TempFolder.h"
#include "Tunewell.h"

namespace {

// Whole seconds of the slider's range: 3 for 3.6 seconds (truncated, not rounded).
const double kSongSeconds = 3.6;
const int kSongWholeSeconds = 3;

std::wstring MakeSong(const TempFolder& folder, const std::wstring& name)
{
    const std::wstring path = folder / name;
    EXPECT_TRUE(WriteMp3File(path, MakeStereoTone(750, kSongSeconds)));
    return path;
}

void Click(MainWindowSession& window, int id)
{
    SendMessageW(window.Control(id), BM_CLICK, 0, 0);
}

int State(MainWindowSession& window)
{
    return window.OnUi([&] { return window.Dialog().m_state; });
}

int SliderPos(MainWindowSession& window)
{
    return static_cast<int>(SendMessageW(window.Control(IDC_PLAY_PROGRESS), TBM_GETPOS, 0, 0));
}

__int64 PlayerTime(MainWindowSession& window)
{
    return window.OnUi([&] {
        __int64 now = 0;
        window.Dialog().m_pPlayer->GetCurrTime(&now);
        return now;
    });
}

void SetCurrentFile(MainWindowSession& window, const std::wstring& path)
{
    window.OnUi([&] { window.Dialog().m_currentFile = path.c_str(); });
}

// A window of its own playing "song.mp3" from a temp folder, with boxes recorded and the
// program folder's files kept as they were.
struct PlayingSong {
    MessageBoxRecorder boxes;
    ProgramFolderFiles files;
    TempFolder folder;
    const std::wstring song = MakeSong(folder, L"song.mp3");
    MainWindowSession window;

    // Once start-up is done, makes the song the current file and presses Play; true when it plays.
    bool Started()
    {
        if (!window.WaitForStartupPath())
            return false;
        SetCurrentFile(window, song);
        Click(window, IDC_PLAY);
        return State(window) == STATE_PLAYING;
    }
};

} // namespace

// The file proposed at start-up plays through its copy; the slider spans its whole seconds,
// follows the ticks and cannot seek; pause holds the place, resume goes on from it, and
// Stop-playing deletes the copy and nothing else.
TEST(MainWindowPlayback, PlaysTheProposedFileThroughACopyPausesResumesAndStops)
{
    MessageBoxRecorder boxes;
    ProgramFolderFiles files;
    TempFolder folder;
    const std::wstring song = MakeSong(folder, L"song.mp3");
    ProgramFolderFiles::WriteCfg("[Record]\r\nSavePathLen=" + std::to_string(folder.Path().size()) +
                                 "\r\nSavePath=" + Ansi(folder.Path()) + "\r\nSaveFileLen=8\r\nSaveFile=song.mp3\r\n");
    MainWindowSession window;
    ASSERT_TRUE(window.WaitForStartupPath());
    ASSERT_EQ(window.OnUi([&] { return std::wstring(window.Dialog().m_currentFile); }), song);

    Click(window, IDC_PLAY);
    EXPECT_EQ(State(window), STATE_PLAYING);
    EXPECT_EQ(window.Title(), L"播放中... Larkdeck v1.0");
    const std::wstring copy = song + L".mp3";
    EXPECT_TRUE(TempFolder::Exists(copy));
    EXPECT_EQ(window.OnUi([&] { return std::wstring(window.Dialog().m_playCopy); }), copy);
    EXPECT_EQ(SendMessageW(window.Control(IDC_PLAY_PROGRESS), TBM_GETRANGEMIN, 0, 0), 0);
    EXPECT_EQ(SendMessageW(window.Control(IDC_PLAY_PROGRESS), TBM_GETRANGEMAX, 0, 0), kSongWholeSeconds);

    // The ticks of timer 1 move the slider to the playing second.
    EXPECT_TRUE(window.WaitOnUi([&] { return SliderPos(window) >= 1; }, 4000));
    // A drag of the slider is swallowed by the window; the next tick puts it back.
    const HWND slider = window.Control(IDC_PLAY_PROGRESS);
    SendMessageW(slider, TBM_SETPOS, TRUE, 0);
    EXPECT_EQ(SendMessageW(window.Window(), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 0),
                           reinterpret_cast<LPARAM>(slider)), 1);
    EXPECT_TRUE(window.WaitOnUi([&] { return SliderPos(window) >= 1; }, 2500));

    Click(window, IDC_PLAY);
    EXPECT_EQ(State(window), STATE_PLAY_PAUSED);
    EXPECT_EQ(window.Text(window.Control(IDC_PLAY)), L"播放");
    const __int64 pausedAt = PlayerTime(window);
    const int pausedPos = SliderPos(window);
    Sleep(1500);
    EXPECT_EQ(PlayerTime(window), pausedAt);
    EXPECT_EQ(SliderPos(window), pausedPos);

    Click(window, IDC_PLAY);
    EXPECT_EQ(State(window), STATE_PLAYING);
    EXPECT_GE(PlayerTime(window), pausedAt);
    EXPECT_LT(PlayerTime(window), pausedAt + 5000000); // resumed, not started over

    Click(window, IDC_STOP_PLAY);
    EXPECT_EQ(State(window), STATE_PLAY_STOPPED);
    EXPECT_EQ(window.Title(), L"播放已停止 Larkdeck v1.0");
    EXPECT_EQ(SliderPos(window), 0);
    EXPECT_FALSE(TempFolder::Exists(copy));
    EXPECT_TRUE(TempFolder::Exists(song));
    EXPECT_EQ(window.OnUi([&] { return window.Dialog().m_playCopy.IsEmpty(); }), true);
    EXPECT_EQ(folder.Names(), std::vector<std::wstring>{L"song.mp3"});

    // Played again from the stopped word: a new copy, deleted by the next stop.
    Click(window, IDC_PLAY);
    EXPECT_EQ(State(window), STATE_PLAYING);
    EXPECT_TRUE(TempFolder::Exists(copy));
    Click(window, IDC_STOP_PLAY);
    EXPECT_EQ(State(window), STATE_PLAY_STOPPED);
    EXPECT_EQ(folder.Names(), std::vector<std::wstring>{L"song.mp3"});
    EXPECT_TRUE(boxes.Texts().empty());
}

// A file that already has the copy's name is neither replaced nor deleted: the file itself
// plays.
TEST(MainWindowPlayback, LeavesAnExistingFileOfTheCopysNameAlone)
{
    MessageBoxRecorder boxes;
    ProgramFolderFiles files;
    TempFolder folder;
    const std::wstring song = MakeSong(folder, L"song.mp3");
    const std::wstring copyName = song + L".mp3";
    TempFolder::Write(copyName, "not a copy");
    MainWindowSession window;
    ASSERT_TRUE(window.WaitForStartupPath());
    SetCurrentFile(window, song);

    Click(window, IDC_PLAY);
    EXPECT_EQ(State(window), STATE_PLAYING);
    EXPECT_TRUE(window.OnUi([&] { return window.Dialog().m_playCopy.IsEmpty(); }));
    Click(window, IDC_STOP_PLAY);
    EXPECT_EQ(State(window), STATE_PLAY_STOPPED);
    EXPECT_EQ(TempFolder::Contents(copyName), "not a copy");
    EXPECT_TRUE(TempFolder::Exists(song));
    EXPECT_TRUE(boxes.Texts().empty());
}

// Play with nothing it can play changes nothing: no file, a missing file, a file the player
// cannot load (whose copy, made before loading, is deleted again, so none is left beside it).
TEST(MainWindowPlayback, NothingPlayableLeavesTheStateWordAlone)
{
    MessageBoxRecorder boxes;
    ProgramFolderFiles files;
    TempFolder folder;
    const std::wstring text = folder / L"notes.mp3";
    TempFolder::Write(text, "these are no MP3 frames");
    struct Case {
        const char* what;
        std::wstring file;
        std::vector<std::wstring> folderAfter;
    };
    const Case cases[] = {
        {"no current file", L"", {L"notes.mp3"}},
        {"a missing file", folder / L"gone.mp3", {L"notes.mp3"}},
        {"a file the player cannot load", text, {L"notes.mp3"}},
    };
    MainWindowSession window;
    ASSERT_TRUE(window.WaitForStartupPath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetCurrentFile(window, c.file);
        Click(window, IDC_PLAY);
        EXPECT_EQ(State(window), 0);
        EXPECT_EQ(window.Title(), L"Larkdeck v1.0");
        EXPECT_EQ(window.Text(window.Control(IDC_PLAY)), L"播放");
        EXPECT_EQ(folder.Names(), c.folderAfter);
        EXPECT_TRUE(window.OnUi([&] { return window.Dialog().m_playCopy.IsEmpty(); }));
    }
    EXPECT_TRUE(boxes.Texts().empty());
}

// Closing the window while a file plays or is paused takes the copy made for it away too.
TEST(MainWindowPlayback, ClosingTheWindowDeletesTheCopyOfTheFileInPlay)
{
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        PlayingSong playing;
        ASSERT_TRUE(playing.Started());
        MainWindowSession& window = playing.window;
        TempFolder& folder = playing.folder;
        if (paused) {
            Click(window, IDC_PLAY);
            ASSERT_EQ(State(window), STATE_PLAY_PAUSED);
        }
        ASSERT_EQ(folder.Names(), (std::vector<std::wstring>{L"song.mp3", L"song.mp3.mp3"}));
        ASSERT_TRUE(window.Close());
        EXPECT_EQ(folder.Names(), std::vector<std::wstring>{L"song.mp3"});
        EXPECT_TRUE(playing.boxes.Texts().empty());
    }
}

// A player whose graph did not answer in time leaves it behind and goes on with nothing
// loaded; it is made so here by unloading it under the window. Stop, or Play pressed to pause,
// then ends playback in the window too, instead of leaving it "playing" with both refused.
TEST(MainWindowPlayback, APlayerThatLostItsFileEndsPlaybackInTheWindow)
{
    for (const int button : {IDC_STOP_PLAY, IDC_PLAY}) {
        SCOPED_TRACE(button);
        PlayingSong playing;
        ASSERT_TRUE(playing.Started());
        MainWindowSession& window = playing.window;
        TempFolder& folder = playing.folder;
        window.OnUi([&] { return window.Dialog().m_pPlayer->LoadFile(L""); });
        Click(window, button);
        EXPECT_EQ(State(window), STATE_PLAY_STOPPED);
        EXPECT_EQ(folder.Names(), std::vector<std::wstring>{L"song.mp3"});

        Click(window, IDC_PLAY);
        EXPECT_EQ(State(window), STATE_PLAYING);
        Click(window, IDC_STOP_PLAY);
        EXPECT_EQ(State(window), STATE_PLAY_STOPPED);
        EXPECT_TRUE(playing.boxes.Texts().empty());
    }
}
