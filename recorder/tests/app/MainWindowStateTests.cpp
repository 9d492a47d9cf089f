// The state word as the user sees it: for every word the program can reach, the real
// window's title, the Record and Play captions and which transport buttons are enabled.

#include <gtest/gtest.h>

#include <string>

#include "MainWindowSession.h"
#include "MessageBoxRecorder.h"

namespace {

struct StateView {
    int word;
    const wchar_t* title;
    const wchar_t* recordCaption;
    bool recordEnabled;
    bool stopRecordEnabled;
    const wchar_t* playCaption;
    bool playEnabled;
    bool stopPlayEnabled;
};

// In this order each word follows from the one before by a button press: Play, pause, stop
// playing, Record, pause, stop recording, Play, pause, stop playing.
const StateView kStates[] = {
    {0x00, L"Larkdeck v1.0", L"录音", true, false, L"播放", true, false},
    {0x01, L"播放中... Larkdeck v1.0", L"录音", false, false, L"暂停", true, true},
    {0x20, L"播放已暂停 Larkdeck v1.0", L"录音", false, false, L"播放", true, true},
    {0x40, L"播放已停止 Larkdeck v1.0", L"录音", true, false, L"播放", true, false},
    {0x06, L"录音中... Larkdeck v1.0", L"暂停", true, true, L"播放", false, false},
    {0x0A, L"录音已暂停 Larkdeck v1.0", L"录音", true, true, L"播放", false, false},
    {0x10, L"录音已停止 Larkdeck v1.0", L"录音", true, false, L"播放", true, false},
    {0x11, L"播放中... Larkdeck v1.0", L"录音", false, false, L"暂停", true, true},
    {0x30, L"播放已暂停 Larkdeck v1.0", L"录音", false, false, L"播放", true, true},
    {0x50, L"播放已停止 Larkdeck v1.0", L"录音", true, false, L"播放", true, false},
};

struct Enabled {
    bool record, stopRecord, play, stopPlay;
};

Enabled ReadEnabled(const MainWindowSession& window)
{
    return {IsWindowEnabled(window.Control(IDC_RECORD)) != FALSE, IsWindowEnabled(window.Control(IDC_STOP_RECORD)) != FALSE,
            IsWindowEnabled(window.Control(IDC_PLAY)) != FALSE, IsWindowEnabled(window.Control(IDC_STOP_PLAY)) != FALSE};
}

void ExpectEnabled(const StateView& expected, const Enabled& actual)
{
    EXPECT_EQ(actual.record, expected.recordEnabled);
    EXPECT_EQ(actual.stopRecord, expected.stopRecordEnabled);
    EXPECT_EQ(actual.play, expected.playEnabled);
    EXPECT_EQ(actual.stopPlay, expected.stopPlayEnabled);
}

} // namespace

TEST(MainWindowState, EveryReachableWordShowsItsTitleCaptionsAndEnabledButtons)
{
    MessageBoxRecorder boxes;
    MainWindowSession window;
    ASSERT_TRUE(window.WaitReady());
    // The buttons have painted since the window opened: their colour requests enabled them.
    ExpectEnabled(kStates[0], ReadEnabled(window));
    EXPECT_EQ(window.Title(), kStates[0].title);

    for (const StateView& state : kStates) {
        SCOPED_TRACE("state word 0x" + std::to_string(state.word));
        // Right after the change, before anything repaints: SetState's own refresh.
        const Enabled atOnce = window.OnUi([&] {
            window.Dialog().SetState(state.word);
            return ReadEnabled(window);
        });
        ExpectEnabled(state, atOnce);
        // After every button has painted again and asked for its colours.
        window.OnUi([&] {
            RedrawWindow(window.Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        });
        ExpectEnabled(state, ReadEnabled(window));
        EXPECT_EQ(window.Title(), state.title);
        EXPECT_EQ(window.Text(window.Control(IDC_RECORD)), state.recordCaption);
        EXPECT_EQ(window.Text(window.Control(IDC_PLAY)), state.playCaption);
        EXPECT_EQ(window.Text(window.Control(IDC_STOP_RECORD)), L"停止");
        EXPECT_EQ(window.Text(window.Control(IDC_STOP_PLAY)), L"停止");
    }
    EXPECT_TRUE(boxes.Texts().empty());
}

// The colour request alone decides: a button set against the word by hand follows it again
// when it paints, and RefreshButtonState applies the word to the one button it is given.
TEST(MainWindowState, ButtonsFollowTheWordWhenTheyAskForColours)
{
    MessageBoxRecorder boxes;
    MainWindowSession window;
    ASSERT_TRUE(window.WaitReady());
    const bool playRepainted = window.OnUi([&] {
        EnableWindow(window.Control(IDC_PLAY), FALSE);
        RedrawWindow(window.Control(IDC_PLAY), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        return IsWindowEnabled(window.Control(IDC_PLAY)) != FALSE;
    });
    EXPECT_TRUE(playRepainted);

    // The word changed behind SetState's back: only the button asked for follows it.
    const Enabled forced = window.OnUi([&] {
        CLarkdeckDlg& dialog = window.Dialog();
        dialog.m_state = STATE_PLAYING;
        EXPECT_NE(dialog.RefreshButtonState(dialog.m_pStopPlayButton), 0);
        EXPECT_EQ(dialog.RefreshButtonState(nullptr), 0);
        return ReadEnabled(window);
    });
    EXPECT_TRUE(forced.stopPlay);
    EXPECT_TRUE(forced.record);
    EXPECT_TRUE(boxes.Texts().empty());
}
