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

void RecordingWindow::Record()
{
    Click(IDC_RECORD);
    if (State() & STATE_RECORDING)
        m_runningSince = Now();
}

void RecordingWindow::Keep(double seconds)
{
    Sleep(static_cast<DWORD>(seconds * 1000));
}

void RecordingWindow::EndRunning()
{
    if (m_runningSince >= 0)
        m_recorded += Now() - m_runningSince;
    m_runningSince = -1;
}

void RecordingWindow::Pause()
{
    EndRunning();
    Click(IDC_RECORD);
}

void RecordingWindow::Stop()
{
    EndRunning();
    Click(IDC_STOP_RECORD);
}
