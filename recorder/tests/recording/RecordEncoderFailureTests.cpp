// A fresh Record whose MP3 stream cannot be opened: the encoder's own box appears and no
// recording starts, since nothing could reach the file, and the file at the path is left as
// it was. A Stop whose encoder cannot flush the stream: the file is closed all the same, and
// the box says so. Run beside a stand-in "lame_enc.dll" that fails as the test tells it to.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeLameControl.h"
#include "HeldMessageBox.h"
#include "MessageBoxRecorder.h"
#include "RecordingWindow.h"
#include "TempFolder.h"

namespace {

// The stand-in as the window loads it, with its behaviour set by the test first.
class RecordWithFakeLame : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Held by the test too, so that its behaviour is set before the window loads it.
        m_lame = LoadLibraryW(L"lame_enc.dll");
        ASSERT_NE(m_lame, nullptr);
        m_reset = reinterpret_cast<FAKELAME_RESET>(reinterpret_cast<void (*)()>(GetProcAddress(m_lame, "FakeLame_Reset")));
        ASSERT_NE(m_reset, nullptr);
    }
    void TearDown() override
    {
        if (m_lame)
            FreeLibrary(m_lame);
    }
    void Behave(const FakeLameBehaviour& behaviour) { m_reset(&behaviour); }

    HMODULE m_lame = nullptr;
    FAKELAME_RESET m_reset = nullptr;
    MessageBoxRecorder m_boxes;
    TempFolder m_folder;
};

// The boxes of a start that the encoder refuses: over an existing file, the question whether to
// record over it comes first (answered Yes).
std::vector<std::wstring> Refused(bool existed, const std::wstring& path)
{
    std::vector<std::wstring> boxes;
    if (existed)
        boxes.push_back(L"文件 " + path + L" 已经存在。\n录音会覆盖它原有的内容,要继续录音吗?");
    boxes.push_back(L"Error opening encoding stream (7)");
    return boxes;
}

// True when no one has the file open: it opens without sharing, and it can be deleted.
bool IsClosed(const std::wstring& path)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

TEST_F(RecordWithFakeLame, TheEncodersBoxAppearsAndNothingStartsNorTouchesTheFile)
{
    FakeLameBehaviour behaviour;
    behaviour.initError = 7;
    Behave(behaviour);
    const std::wstring earlier = m_folder / L"earlier.mp3";
    TempFolder::Write(earlier, "earlier take");
    const struct {
        const char* what;
        std::wstring path;
        bool existed;
    } cases[] = {
        {"a new file", m_folder / L"录音.mp3", false},
        {"an earlier take", earlier, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_boxes.Clear();
        {
            RecordingWindow window;
            window.TypePath(c.path);
            window.Record();
            EXPECT_EQ(m_boxes.Texts(), Refused(c.existed, c.path));
            EXPECT_EQ(window.State(), 0);
            EXPECT_EQ(window.Title(), L"Larkdeck v1.0");
            EXPECT_FALSE(IsWindowEnabled(window.Control(IDC_STOP_RECORD)));
            const bool probeOpen = window.OnUi([&] { return window.Dialog().m_pWriteProbe != nullptr; });
            EXPECT_FALSE(probeOpen);
        }
        EXPECT_EQ(TempFolder::Exists(c.path), c.existed);
        if (c.existed) {
            EXPECT_EQ(TempFolder::Contents(c.path), "earlier take");
        }
        EXPECT_EQ(m_boxes.Texts(), Refused(c.existed, c.path));
    }
}

// The user closes the window while the encoder's box is still open: the take was refused, the
// window closes once the box is answered, and the earlier take is as it was.
TEST_F(RecordWithFakeLame, ClosingWhileTheEncodersBoxIsOpenLeavesTheEarlierTake)
{
    FakeLameBehaviour behaviour;
    behaviour.initError = 7;
    Behave(behaviour);
    const std::wstring earlier = m_folder / L"earlier.mp3";
    TempFolder::Write(earlier, "earlier take");
    HeldMessageBox boxes(
        [](const HeldMessageBox::Box& box) { return box.text == L"Error opening encoding stream (7)"; });
    RecordingWindow window;
    window.TypePath(earlier);
    PostMessageW(window.Control(IDC_RECORD), BM_CLICK, 0, 0);
    ASSERT_TRUE(boxes.WaitOpened(30000)) << "the encoder showed no box";
    PostMessageW(window.Window(), WM_CLOSE, 0, 0);
    boxes.Release();
    EXPECT_TRUE(window.Close(20000)) << "the window did not close";
    EXPECT_EQ(boxes.Texts(), Refused(true, earlier));
    EXPECT_EQ(TempFolder::Contents(earlier), "earlier take");
}

// The flush at Stop fails: the box says that the file was closed without its end, and the
// file is closed at once, not at the next Record or when the window closes.
TEST_F(RecordWithFakeLame, AStopWhoseFlushFailsClosesTheFileAndSaysSo)
{
    FakeLameBehaviour behaviour;
    behaviour.deinitError = 9;
    Behave(behaviour);
    const std::wstring path = m_folder / L"take.mp3";
    RecordingWindow window;
    window.TypePath(path);
    window.Record();
    ASSERT_EQ(window.State(), 0x06);
    window.Keep(0.5);
    window.Stop();
    EXPECT_EQ(window.State(), 0x10);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::wstring>{L"beExitStream failed (9)\n录音文件已关闭,最后一段录音没有写入。"});
    EXPECT_TRUE(IsClosed(path));
    EXPECT_TRUE(DeleteFileW(path.c_str())) << GetLastError();
}

} // namespace
