#include "ComWorker.h"

#include <objbase.h>

CComWorker::CComWorker()
    : m_wake(CreateEventW(nullptr, FALSE, FALSE, nullptr)), m_done(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
    m_thread = std::thread(&CComWorker::Main, this);
    WaitForSingleObject(m_done, INFINITE);
}

CComWorker::~CComWorker()
{
    {
        std::lock_guard<std::mutex> hold(m_callLock);
        m_quit = true;
        SetEvent(m_wake);
    }
    m_thread.join();
    CloseHandle(m_wake);
    CloseHandle(m_done);
}

void CComWorker::Call(const std::function<void()>& task)
{
    std::lock_guard<std::mutex> hold(m_callLock);
    m_task = &task;
    SetEvent(m_wake);
    WaitForSingleObject(m_done, INFINITE);
    m_task = nullptr;
}

void CComWorker::Watch(HANDLE event, std::function<void()> onSignal)
{
    m_watched = event;
    m_onWatched = event ? std::move(onSignal) : std::function<void()>();
}

void CComWorker::Main()
{
    m_inApartment = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    SetEvent(m_done);
    for (;;) {
        const HANDLE handles[2] = {m_wake, m_watched};
        const DWORD count = m_watched ? 2 : 1;
        const DWORD woken = MsgWaitForMultipleObjects(count, handles, FALSE, INFINITE, QS_ALLINPUT);
        if (woken == WAIT_OBJECT_0 + count) {
            DispatchMessages();
            continue;
        }
        if (woken == WAIT_OBJECT_0 + 1) {
            m_onWatched();
            continue;
        }
        if (woken == WAIT_FAILED) {
            // Only the watched handle can have gone bad; the wake event is ours.
            Watch(nullptr, nullptr);
            continue;
        }
        if (m_quit)
            break;
        if (m_task) {
            (*m_task)();
            SetEvent(m_done);
        }
    }
    Watch(nullptr, nullptr);
    if (m_inApartment)
        CoUninitialize();
}

void CComWorker::DispatchMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}
