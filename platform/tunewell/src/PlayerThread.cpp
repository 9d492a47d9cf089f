#include "PlayerThread.h"

namespace {

// Making the player and ending the thread wait on nothing but the player's own graph.
const DWORD kFinishBoundMs = 2000;

} // namespace

CPlayerThread::CPlayerThread()
{
    Start();
}

CPlayerThread::~CPlayerThread()
{
    Finish(kFinishBoundMs);
}

void CPlayerThread::Start()
{
    m_worker = CComWorker::Start();
    auto made = std::make_shared<std::shared_ptr<CPlayer>>();
    CComWorker* worker = m_worker.get();
    if (m_worker->Call([made, worker] { made->reset(new CPlayer(*worker)); }, kFinishBoundMs))
        m_player = *made;
}

void CPlayerThread::Finish(DWORD boundMs)
{
    if (!m_worker)
        return;
    m_worker->Finish([player = std::move(m_player)]() mutable { player.reset(); }, boundMs);
    m_worker.reset();
}
