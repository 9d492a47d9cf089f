/*
 * Works the window by sending messages to its controls and takes a clock reading on either side of
 * each transport click. Record keeps the readings of the click that opened a stretch; EndRunning,
 * reached from Pause and Stop, sets them against the closing click's to widen a lower and an upper
 * bound.
 */
#include "RecordingWindow.h"

#include <gtest/gtest.h>

RecordingWindow::RecordingWindow()
{
    // The first start of a run enumerates every capture device twice and may be slow.
    EXPECT_TRUE(WaitReady(60000)) << "the window never became ready";
}

void RecordingWindow::TypePath(const std::wstring& path)
{
    SendMessageW(Control(IDC_SAVE_PATH), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
}

void RecordingWindow::Click(int id)
{
    SendMessageW(Control(id), BM_CLICK, 0, 0);
}

int RecordingWindow::State()
{
    return OnUi([this] { return Dialog().m_state; });
}

double RecordingWindow::Now()
{
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

RecordingWindow::ClickTimes RecordingWindow::TimedClick(int id)
{
    ClickTimes times;
    times.sent = Now();
    Click(id);
    times.returned = Now();
    return times;
}

void RecordingWindow::Record()
{
    const ClickTimes started = TimedClick(IDC_RECORD);
    // A start that was refused leaves the recording bit clear, so no stretch opens and a later
    // Stop adds nothing.
    if (!m_running && (State() & STATE_RECORDING)) {
        m_running = true;
        m_started = started;
    }
}

void RecordingWindow::Keep(double seconds)
{
    Sleep(static_cast<DWORD>(seconds * 1000));
}

void RecordingWindow::EndRunning(const ClickTimes& ended)
{
    if (!m_running)
        return;
    // Record sent at 10.0 and returned at 10.2, Stop sent at 12.0 and returned at 12.3: at least
    // 1.8 s, at most 2.3 s.
    m_recordedAtLeast += ended.sent - m_started.returned;
    m_recordedAtMost += ended.returned - m_started.sent;
    m_running = false;
}

void RecordingWindow::Pause()
{
    EndRunning(TimedClick(IDC_RECORD));
}

void RecordingWindow::Stop()
{
    EndRunning(TimedClick(IDC_STOP_RECORD));
}
