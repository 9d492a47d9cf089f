// Boxes that the user has not answered yet, held open by the test where a box answered at
// once would hide a fault: a second Record click while the graph build's box is open (the
// build then fails, and the start is refused with a box of its own), and a
// write error while a recording runs, which must not leave a box on the encoder pump's thread
// for Stop or the close to wait behind.

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "CaptureTestIds.h"
#include "DSCaptureSession.h"
#include "HeldMessageBox.h"
#include "RecordingWindow.h"
#include "TestServerMicrophone.h"

namespace {

const wchar_t kChainCaption[] = L"DSGraph::BuildAudioMixerChain";
// What the window says after a build that left no recording graph.
const wchar_t kRefusedText[] = L"无法连接录音设备,录音没有开始!";
// Long enough for a loaded machine, short beside a window that never closes.
const DWORD kCloseBound = 20000;

// Waits until count boxes have been shown; false after timeoutMs.
bool WaitForBoxes(const HeldMessageBox& boxes, size_t count, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (boxes.Texts().size() < count) {
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(20);
    }
    return true;
}

// The capture test server's filters are audio capture devices while a test runs; the
// inventory holds one microphone-only device named after the one that offers an audio type
// nothing can take, so that the recording graph is built from that device alone: its
// connection to the mixer fails with a box, and the graph is dropped after the mixer was
// made.
class UnconnectableMicrophone : public TestServerMicrophone {
protected:
    UnconnectableMicrophone() : TestServerMicrophone(CAPTURE_UNKNOWN_AUDIO_INSTANCE) {}

    static bool GraphBuilt(RecordingWindow& window)
    {
        return window.OnUi([&] {
            return window.Dialog().m_pMixer != nullptr || window.Dialog().m_pCaptureSession->GetRecordingGraph();
        });
    }
};

TEST_F(UnconnectableMicrophone, RecordWhileTheBuildsBoxIsOpenDoesNotStartOverIt)
{
    HeldMessageBox boxes([](const HeldMessageBox::Box& box) { return box.caption == kChainCaption; });
    RecordingWindow window;
    window.TypePath(m_folder / L"first.mp3");
    PostMessageW(window.Control(IDC_RECORD), BM_CLICK, 0, 0);
    ASSERT_TRUE(boxes.WaitOpened(30000)) << "the build showed no box";

    // The user clicks Record again while the box is open.
    DWORD_PTR ignored = 0;
    EXPECT_TRUE(SendMessageTimeoutW(window.Control(IDC_RECORD), BM_CLICK, 0, 0, SMTO_NORMAL, 10000, &ignored));
    EXPECT_EQ(boxes.Texts().size(), 1u) << "a second build ran inside the first one's box";
    EXPECT_EQ(window.State(), 0);

    boxes.Release();
    EXPECT_TRUE(WaitForBoxes(boxes, 2, 30000));
    // The graph was dropped after the mixer was made; the mixer went with it, and the start
    // was refused after the build's own box.
    ASSERT_EQ(boxes.Texts().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].caption, kChainCaption);
    EXPECT_EQ(boxes.Texts()[1], kRefusedText);
    EXPECT_FALSE(GraphBuilt(window));
    EXPECT_EQ(window.State(), 0);
    EXPECT_FALSE(TempFolder::Exists(m_folder / L"first.mp3"));
    EXPECT_TRUE(window.Close(kCloseBound));
}

TEST_F(UnconnectableMicrophone, TheNextFreshStartBuildsAgainAfterAFailedBuild)
{
    HeldMessageBox boxes([](const HeldMessageBox::Box&) { return false; });
    RecordingWindow window;
    for (const wchar_t* name : {L"first.mp3", L"second.mp3"}) {
        SCOPED_TRACE(std::string(name, name + wcslen(name)));
        const size_t before = boxes.Texts().size();
        window.TypePath(m_folder / name);
        window.Record();
        ASSERT_EQ(boxes.Texts().size(), before + 2) << "no build was tried, or nothing refused the start";
        EXPECT_EQ(boxes.Boxes()[before].caption, kChainCaption);
        EXPECT_EQ(boxes.Texts().back(), kRefusedText);
        EXPECT_EQ(window.State(), 0);
        EXPECT_FALSE(GraphBuilt(window));
        EXPECT_FALSE(TempFolder::Exists(m_folder / name));
    }
}

// Linux's /dev/full takes no bytes: the first block the file stream writes out fails.
TEST(RecordWriteError, TheFirstFailedWriteEndsTheRecordingWithOneBoxOnTheUiThread)
{
    std::atomic<DWORD> uiThread{0};
    // A box on any other thread is held, as a user who does not answer: the pump would wait
    // in it, and Stop and the close behind the pump.
    HeldMessageBox boxes([&uiThread](const HeldMessageBox::Box& box) { return box.thread != uiThread; });
    RecordingWindow window;
    uiThread = GetWindowThreadProcessId(window.Window(), nullptr);
    window.TypePath(L"Z:\\dev\\full");
    window.Record();
    ASSERT_EQ(window.State(), 0x06);

    EXPECT_TRUE(window.WaitOnUi([&] { return window.Dialog().m_state == 0x10; }, 30000))
        << "the recording went on after its file failed";
    // Later blocks would fail the same way: still one box, after the question that the
    // device, being there already, is asked about.
    Sleep(1000);
    ASSERT_EQ(boxes.Texts(), (std::vector<std::wstring>{L"文件 Z:\\dev\\full 已经存在。\n录音会覆盖它原有的内容,要继续录音吗?",
                                                        L"Output file write error"}));
    EXPECT_EQ(boxes.Boxes()[1].thread, uiThread.load());
    EXPECT_EQ(window.Title(), L"录音已停止 Larkdeck v1.0");
    EXPECT_TRUE(window.Close(kCloseBound));
}

} // namespace
