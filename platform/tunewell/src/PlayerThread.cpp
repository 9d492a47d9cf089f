#include "PlayerThread.h"

#include <chrono>

namespace {

// The bound of making and of deleting the player: its start waits on nothing but the loader,
// its end on nothing but its own graph.
const DWORD kOwnBoundMs = 2000;

} // namespace

CPlayerThread::CPlayerThread()
{
    // Started now, so that it is running by the first request.
    Current(kOwnBoundMs);
}

CPlayerThread::~CPlayerThread()
{
    Crew crew;
    {
        std::lock_guard<std::timed_mutex> hold(m_lock);
        crew = std::move(m_crew);
    }
    if (crew.worker)
        Finish(std::move(crew), kOwnBoundMs);
}

CPlayerThread::Crew CPlayerThread::Current(DWORD boundMs)
{
    const DWORD start = GetTickCount();
    std::unique_lock<std::timed_mutex> hold(m_lock, std::defer_lock);
    if (!hold.try_lock_for(std::chrono::milliseconds(boundMs)))
        return Crew();
    if (m_crew.worker && !m_crew.worker->Hung())
        return m_crew;
    if (m_crew.worker)
        Finish(std::move(m_crew), 0);
    m_crew = Crew();
    const bool refuse = CComWorker::LeftBehind() >= kMostLeftBehind;
    if (refuse && !m_refusing)
        OutputDebugStringW(L"Tunewell: too many player threads are left behind in hung graphs; every request fails "
                           L"until one of them ends\n");
    m_refusing = refuse;
    if (refuse)
        return Crew();
    const DWORD spent = GetTickCount() - start;
    m_crew.worker = CComWorker::Start(spent < boundMs ? boundMs - spent : 0);
    if (m_crew.worker)
        m_crew.player = std::make_shared<std::unique_ptr<CPlayer>>();
    return m_crew;
}

void CPlayerThread::LeaveBehind(const Crew& crew)
{
    Crew left;
    {
        std::unique_lock<std::timed_mutex> hold(m_lock, std::try_to_lock);
        if (!hold.owns_lock() || m_crew.worker != crew.worker)
            return;
        left = std::move(m_crew);
        m_crew = Crew();
    }
    // The next request starts afresh, so that this one keeps to its bound.
    Finish(std::move(left), 0);
}

void CPlayerThread::Finish(Crew crew, DWORD boundMs)
{
    crew.worker->Finish([player = std::move(crew.player)] { player->reset(); }, boundMs);
}
