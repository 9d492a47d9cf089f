/*
 * Runs IMediaControl::Stop on its own thread and settles which side lets the graph go. The caller
 * starts the stop, waits on the event for a bounded time and, when it gives up, hands over a
 * release function. That hand-over and the end of Stop meet under one lock, so release runs once,
 * on whichever side comes second.
 */
#include "DSGraphStop.h"

std::atomic<int> DSGraphStop::s_leftBehind{0};

DSGraphStop::DSGraphStop(IMediaControl* control)
    : m_control(control), m_stopped(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_done(false)
{
}

DSGraphStop::~DSGraphStop()
{
    if (m_stopped)
        CloseHandle(m_stopped);
}

std::shared_ptr<DSGraphStop> DSGraphStop::Start(IMediaControl* control)
{
    std::shared_ptr<DSGraphStop> stop(new DSGraphStop(control));
    // The thread holds the stop as long as it runs, whoever else has let it go.
    auto* param = new std::shared_ptr<DSGraphStop>(stop);
    const HANDLE thread = stop->m_stopped ? CreateThread(nullptr, 0, &DSGraphStop::StopThread, param, 0, nullptr)
                                          : nullptr;
    if (thread) {
        CloseHandle(thread);
    } else {
        // No thread took param over, so it is freed here and not in StopThread.
        delete param;
        stop->StopAndRelease();
    }
    return stop;
}

DWORD WINAPI DSGraphStop::StopThread(LPVOID param)
{
    const std::unique_ptr<std::shared_ptr<DSGraphStop>> stop(static_cast<std::shared_ptr<DSGraphStop>*>(param));
    // The graph's objects are free-threaded; this thread enters COM for the calls it makes.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    (*stop)->StopAndRelease();
    if (SUCCEEDED(com))
        CoUninitialize();
    return 0;
}

void DSGraphStop::StopAndRelease()
{
    m_control->Stop();
    m_control.Reset();
    std::function<void()> release;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_done = true;
        release.swap(m_release);
    }
    if (m_stopped)
        SetEvent(m_stopped);
    // Runs outside the lock; the graph counts as left behind until release has returned.
    if (release) {
        release();
        --s_leftBehind;
    }
}

bool DSGraphStop::Wait(DWORD boundMs)
{
    if (m_stopped)
        return WaitForSingleObject(m_stopped, boundMs) == WAIT_OBJECT_0;
    // Without an event Start has run Stop itself, so m_done is already true here.
    std::lock_guard<std::mutex> lock(m_lock);
    return m_done;
}

void DSGraphStop::LeaveBehind(std::function<void()> release)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_done) {
            m_release = std::move(release);
            ++s_leftBehind;
            return;
        }
    }
    release();
}
