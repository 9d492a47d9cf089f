// A capture device that will not stop (a driver that hangs, a device pulled out while it
// captures): Stop and closing the window still answer within about two seconds, the take keeps
// what the device delivered before the click, and its graph is let go of once its Stop returns.

#include <gtest/gtest.h>

#include <windows.h>

#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "DSCaptureSession.h"
#include "DSGraphStop.h"
#include "MessageBoxRecorder.h"
#include "RecordedFile.h"
#include "RecordingWindow.h"
#include "TempFolder.h"
#include "TestServerMicrophone.h"

namespace {

const wchar_t kDeviceDidNotStop[] =
    L"录音设备没有按时停下来,可能已被拔出,或者它的驱动没有响应。\n录音已经结束,停止之前录到的声音已写入文件。";
// Stop waits about a second for the devices to catch up with the click and about a second for
// the graph to stop; the rest is room for a busy machine. A window that waits for the device
// instead answers only once the device lets go, which the test makes it do after kHeldFor.
const double kAnswersWithin = 4.0;
const DWORD kHeldFor = 15000;
// How long a graph left behind may take to go once its device lets go.
const DWORD kReleasedWithin = 20000;

bool WaitNoneLeftBehind(DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (DSGraphStop::LeftBehind() > 0) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(50);
    }
    return true;
}

// The device lets go of its Stop when the test sets the release event, or after kHeldFor in
// any case, so that a window that waits for it does not hold the test for good.
class MicrophoneThatWillNotStop : public TestServerMicrophone {
protected:
    MicrophoneThatWillNotStop() : TestServerMicrophone(CAPTURE_THAT_WILL_NOT_STOP_INSTANCE) {}

    void SetUp() override
    {
        TestServerMicrophone::SetUp();
        m_release = CreateEventW(nullptr, TRUE, FALSE, CAPTURE_STOP_RELEASE_EVENT);
        ASSERT_NE(m_release, nullptr);
        m_cancelWatchdog = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_watchdog = std::thread([this] {
            WaitForSingleObject(m_cancelWatchdog, kHeldFor);
            SetEvent(m_release);
        });
    }
    void TearDown() override
    {
        LetGo();
        SetEvent(m_cancelWatchdog);
        m_watchdog.join();
        CloseHandle(m_cancelWatchdog);
        CloseHandle(m_release);
        TestServerMicrophone::TearDown();
    }

    void LetGo() { SetEvent(m_release); }

    // Records for that long and clicks Stop; the seconds the click took.
    static double RecordAndStop(RecordingWindow& window, double seconds)
    {
        window.Record();
        EXPECT_EQ(window.State(), 0x06);
        window.Keep(seconds);
        const double clicked = RecordingWindow::Now();
        window.Stop();
        const double took = RecordingWindow::Now() - clicked;
        std::cout << "Stop took " << took << " s\n";
        return took;
    }

    // The file holds the device's tone for as long as the take ran, with LAME's Info tag.
    void ExpectTakeKept(const std::wstring& path, double atLeast, double atMost)
    {
        const RecordedFile file = ReadRecordedFile(path, m_folder.Path());
        ASSERT_TRUE(file.decoded) << file.log;
        EXPECT_TRUE(file.infoTag);
        EXPECT_GE(file.Seconds(), atLeast - 0.1);
        EXPECT_LE(file.Seconds(), atMost + 0.1);
        EXPECT_GT(ToneLevel(file.mono, 4410, file.mono.size() - 8820, CAPTURE_THAT_WILL_NOT_STOP_TONE_HZ), 1000);
    }

    HANDLE m_release = nullptr;
    HANDLE m_cancelWatchdog = nullptr;
    std::thread m_watchdog;
};

} // namespace

TEST_F(MicrophoneThatWillNotStop, StopAnswersWithinABoundAndTheTakeKeepsWhatCame)
{
    MessageBoxRecorder boxes;
    const std::wstring path = m_folder / L"stuck.mp3";
    RecordingWindow window;
    window.TypePath(path);
    const double took = RecordAndStop(window, 2.0);
    EXPECT_LT(took, kAnswersWithin);
    EXPECT_EQ(window.State(), 0x10);
    EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{kDeviceDidNotStop});
    ExpectTakeKept(path, window.RecordedAtLeast(), window.RecordedAtMost());

    // The graph went, with its device and mixer, to the thread still stopping it.
    const bool let = window.OnUi([&] {
        DSCaptureSession* session = window.Dialog().m_pCaptureSession;
        return !session->GetRecordingGraph() && session->GetDevices().empty() && !window.Dialog().m_pMixer;
    });
    EXPECT_TRUE(let);
    EXPECT_EQ(DSGraphStop::LeftBehind(), 1);
    LetGo();
    EXPECT_TRUE(WaitNoneLeftBehind(kReleasedWithin));
    EXPECT_TRUE(window.Close());
}

TEST_F(MicrophoneThatWillNotStop, ClosingTheWindowWhileRecordingAnswersWithinABound)
{
    MessageBoxRecorder boxes;
    const std::wstring path = m_folder / L"closed.mp3";
    RecordingWindow window;
    window.TypePath(path);
    const double recorded = RecordingWindow::Now();
    window.Record();
    ASSERT_EQ(window.State(), 0x06);
    window.Keep(2.0);
    const double clicked = RecordingWindow::Now();
    EXPECT_TRUE(window.Close(60000));
    const double closed = RecordingWindow::Now();
    std::cout << "closing took " << closed - clicked << " s\n";
    EXPECT_LT(closed - clicked, kAnswersWithin);
    // The take ran from the Record click until the window closed, and keeps what came.
    ExpectTakeKept(path, 2.0, closed - recorded);
    LetGo();
    EXPECT_TRUE(WaitNoneLeftBehind(kReleasedWithin));
}

// Graphs that never stop are not piled up without end: once four are left behind, Record says
// why it will not start another.
TEST_F(MicrophoneThatWillNotStop, WhileFourGraphsAreLeftBehindRecordRefusesToStart)
{
    MessageBoxRecorder boxes;
    RecordingWindow window;
    for (int take = 0; take < DSGraphStop::kMostLeftBehind; ++take) {
        window.TypePath(m_folder / (L"take" + std::to_wstring(take) + L".mp3"));
        EXPECT_LT(RecordAndStop(window, 0.5), kAnswersWithin);
    }
    EXPECT_EQ(DSGraphStop::LeftBehind(), DSGraphStop::kMostLeftBehind);
    boxes.Clear();
    const std::wstring refused = m_folder / L"refused.mp3";
    window.TypePath(refused);
    window.Record();
    EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{L"已有 4 次录音的录音设备一直没有停下来,无法再开始录音。\n"
                                                       L"请检查录音设备,然后重新启动程序。"});
    EXPECT_EQ(window.State(), 0x10);
    EXPECT_FALSE(TempFolder::Exists(refused));

    // Once the devices let go, recording starts again.
    LetGo();
    ASSERT_TRUE(WaitNoneLeftBehind(kReleasedWithin));
    boxes.Clear();
    window.Record();
    EXPECT_EQ(window.State(), 0x06);
    EXPECT_TRUE(boxes.Texts().empty());
}
