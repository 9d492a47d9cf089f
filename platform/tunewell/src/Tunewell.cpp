#include "Tunewell.h"

#include <string>
#include <utility>

#include "PlayerThread.h"

// Every call runs on the player's thread, so the graph is only ever touched inside that
// thread's own apartment, whatever apartment (if any) the calling thread is in; and no call
// keeps its caller longer than its bound, whatever the graph does.

namespace {

// Playing, pausing, stopping and the readings touch a built graph only.
const DWORD kRequestBoundMs = 2000;
// A load also stops and lets go of the file before, then reads and probes the new one.
const DWORD kLoadBoundMs = 5000;
// What a reading gives when the player's thread did not answer in time.
const HRESULT kNoAnswer = HRESULT_FROM_WIN32(ERROR_TIMEOUT);

} // namespace

CTunewell::CTunewell() : m_thread(new CPlayerThread) {}

CTunewell::~CTunewell() = default;

bool CTunewell::LoadFile(const wchar_t* path)
{
    const bool given = path != nullptr;
    const std::wstring file = given ? path : L"";
    return m_thread->Ask<bool>(kLoadBoundMs, false,
                               [given, file](CPlayer& player) { return player.Load(given ? file.c_str() : nullptr); });
}

int CTunewell::PlayOrPause(PLAYOP op)
{
    const bool done = m_thread->Ask<bool>(kRequestBoundMs, false, [op](CPlayer& player) {
        switch (op) {
        case PLAYOP_PLAY:
            return player.Play();
        case PLAYOP_PAUSE:
            return player.Pause();
        case PLAYOP_STOP:
            return player.Stop();
        }
        return false;
    });
    return done ? 1 : 0;
}

bool CTunewell::ChangePlayState(int state)
{
    return m_thread->Ask<bool>(kRequestBoundMs, false, [state](CPlayer& player) { return player.MoveTo(state); });
}

namespace {

// A reading with its result code, taken on the player's thread.
using Reading = std::pair<HRESULT, __int64>;

long TakeReading(CPlayerThread& thread, HRESULT (CPlayer::*reading)(__int64*) const, __int64* out)
{
    if (!out)
        return E_POINTER;
    const Reading taken = thread.Ask<Reading>(kRequestBoundMs, Reading(kNoAnswer, 0), [reading](CPlayer& player) {
        __int64 value = 0;
        const HRESULT hr = (player.*reading)(&value);
        return Reading(hr, value);
    });
    *out = SUCCEEDED(taken.first) ? taken.second : 0;
    return taken.first;
}

} // namespace

long CTunewell::GetTotalTime(__int64* total)
{
    return TakeReading(*m_thread, &CPlayer::Duration, total);
}

long CTunewell::GetCurrTime(__int64* current)
{
    return TakeReading(*m_thread, &CPlayer::Position, current);
}

unsigned CTunewell::GetCurrPlayState()
{
    return m_thread->Ask<unsigned>(kRequestBoundMs, CPlayer::STATE_STOPPED,
                                   [](CPlayer& player) { return unsigned(player.CurrentState()); });
}
