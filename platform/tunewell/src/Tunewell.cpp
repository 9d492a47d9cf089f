#include "Tunewell.h"

#include "ComWorker.h"
#include "Player.h"

// Every call runs on the worker thread, so the graph is only ever touched inside the
// worker's own apartment, whatever apartment (if any) the calling thread is in.

CTunewell::CTunewell() : m_worker(new CComWorker)
{
    m_worker->Call([this] { m_player.reset(new CPlayer(*m_worker)); });
}

CTunewell::~CTunewell()
{
    m_worker->Call([this] { m_player.reset(); });
}

bool CTunewell::LoadFile(const wchar_t* path)
{
    bool loaded = false;
    m_worker->Call([&] { loaded = m_player->Load(path); });
    return loaded;
}

int CTunewell::PlayOrPause(PLAYOP op)
{
    bool done = false;
    m_worker->Call([&] {
        switch (op) {
        case PLAYOP_PLAY:
            done = m_player->Play();
            break;
        case PLAYOP_PAUSE:
            done = m_player->Pause();
            break;
        case PLAYOP_STOP:
            done = m_player->Stop();
            break;
        }
    });
    return done ? 1 : 0;
}

bool CTunewell::ChangePlayState(int state)
{
    bool done = false;
    m_worker->Call([&] { done = m_player->MoveTo(state); });
    return done;
}

long CTunewell::GetTotalTime(__int64* total)
{
    HRESULT hr = S_OK;
    m_worker->Call([&] { hr = m_player->Duration(total); });
    return hr;
}

long CTunewell::GetCurrTime(__int64* current)
{
    HRESULT hr = S_OK;
    m_worker->Call([&] { hr = m_player->Position(current); });
    return hr;
}

unsigned CTunewell::GetCurrPlayState()
{
    unsigned state = CPlayer::STATE_STOPPED;
    m_worker->Call([&] { state = m_player->CurrentState(); });
    return state;
}
