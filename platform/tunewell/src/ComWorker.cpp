#include "ComWorker.h"

#include <objbase.h>

#include "ModuleReference.h"
#include "ThreadName.h"

class CComWorker::CDone {
public:
    CDone() : m_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~CDone() { CloseHandle(m_event); }
    CDone(const CDone&) = delete;
    CDone& operator=(const CDone&) = delete;

    void Set() { SetEvent(m_event); }
    bool WaitFor(DWORD timeoutMs) { return WaitForSingleObject(m_event, timeoutMs) == WAIT_OBJECT_0; }

private:
    HANDLE m_event;
};

std::atomic<int> CComWorker::s_leftBehind{0};

CComWorker::CComWorker()
    : m_wake(CreateEventW(nullptr, FALSE, FALSE, nullptr)), m_endedEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
}

CComWorker::~CComWorker()
{
    CloseHandle(m_wake);
    CloseHandle(m_endedEvent);
}

std::shared_ptr<CComWorker> CComWorker::Start(DWORD timeoutMs)
{
    std::shared_ptr<CComWorker> worker(new CComWorker);
    std::unique_ptr<Launch> launch(new Launch{worker, TakeModuleReference(timeoutMs)});
    if (!launch->module)
        return nullptr;
    const HMODULE module = launch->module;
    // Not waited for: a thread that does not start is a hung one, found by the first call's
    // bound.
    const HANDLE thread = CreateThread(nullptr, 0, ThreadMain, launch.get(), 0, nullptr);
    if (!thread) {
        FreeLibrary(module);
        return nullptr;
    }
    launch.release(); // the thread's now
    CloseHandle(thread);
    return worker;
}

DWORD WINAPI CComWorker::ThreadMain(void* launch)
{
    HMODULE module;
    {
        // The thread owns a reference, so a thread left behind never outlives its worker.
        std::unique_ptr<Launch> owned(static_cast<Launch*>(launch));
        module = owned->module;
        owned->worker->Main();
    }
    // The module may unload as this reference goes, so nothing of its code runs after it.
    FreeLibraryAndExitThread(module, 0);
}

bool CComWorker::Call(std::function<void()> task, DWORD timeoutMs)
{
    auto done = std::make_shared<CDone>();
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_hung || m_quit)
            return false;
        m_jobs.push_back(Job{std::move(task), done});
    }
    SetEvent(m_wake);
    if (done->WaitFor(timeoutMs))
        return true;
    std::lock_guard<std::mutex> hold(m_lock);
    m_hung = true;
    return false;
}

bool CComWorker::Hung()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_hung;
}

bool CComWorker::Finish(std::function<void()> last, DWORD timeoutMs)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_quit)
            m_jobs.push_back(Job{std::move(last), std::make_shared<CDone>()});
        m_quit = true;
    }
    SetEvent(m_wake);
    if (WaitForSingleObject(m_endedEvent, timeoutMs) == WAIT_OBJECT_0)
        return true;
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_ended && !m_leftBehind) {
        m_leftBehind = true;
        ++s_leftBehind;
    }
    return m_ended;
}

void CComWorker::MarkEnded()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_ended = true;
    if (m_leftBehind)
        --s_leftBehind;
    SetEvent(m_endedEvent);
}

void CComWorker::Watch(HANDLE event, std::function<void()> onSignal)
{
    m_watched = event;
    m_onWatched = event ? std::move(onSignal) : std::function<void()>();
}

bool CComWorker::TakeJob(Job* job, bool* quit)
{
    std::lock_guard<std::mutex> hold(m_lock);
    *quit = m_quit;
    if (m_jobs.empty())
        return false;
    *job = std::move(m_jobs.front());
    m_jobs.pop_front();
    return true;
}

void CComWorker::Main()
{
    // Named, so that a crash report or a debugger tells the player's thread from the platform's.
    NameCurrentThread(L"Tunewell player");
    m_inApartment = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    bool quit = false;
    while (!quit) {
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
        Job job;
        while (TakeJob(&job, &quit)) {
            job.task();
            // What the task holds goes here, in the apartment it was used in.
            job.task = nullptr;
            job.done->Set();
        }
    }
    Watch(nullptr, nullptr);
    if (m_inApartment)
        CoUninitialize();
    MarkEnded();
}

void CComWorker::DispatchMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}
