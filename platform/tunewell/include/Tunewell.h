#pragma once
// Tunewell.dll, the player library: plays one audio file at a time (whatever DirectShow can
// render, MP3 and WAV among them) on the default sound output.
//
// Times are in 100-nanosecond units. The calls may come from any thread, whether or not it
// has entered COM: the player keeps its playback graph on a thread of its own, in an
// apartment of its own, and never enters or leaves the caller's.
//
// No call keeps its caller for long, whatever the platform's graph does: two seconds at most
// (five for LoadFile, the destructor two), also with calls from several threads at once. A
// graph that does not answer in time is left behind on its thread, the call reports failure,
// and the player goes on with nothing loaded. While four threads left behind in the process
// have not ended, no player starts a new thread: every call of a player whose thread was left
// behind fails at once. A thread left behind keeps the library loaded until it ends.

#include <memory>

#ifdef TUNEWELL_BUILD
#define TUNEWELL_API __declspec(dllexport)
#else
#define TUNEWELL_API __declspec(dllimport)
#endif

// Requests of CTunewell::PlayOrPause.
enum PLAYOP {
    PLAYOP_PLAY = 0,  // start the loaded file, or resume after a pause
    PLAYOP_PAUSE = 2, // hold at the current position
    PLAYOP_STOP = 3,  // stop, and go back to the start of the file
};

class CPlayerThread;

class TUNEWELL_API CTunewell {
public:
    // A ready player with nothing loaded.
    CTunewell();
    // Ends playback and frees the player's resources.
    ~CTunewell();
    CTunewell(const CTunewell&) = delete;
    CTunewell& operator=(const CTunewell&) = delete;

    // Opens the file for playing, in place of any file loaded before (which stops). False
    // when the file is missing or cannot be played; nothing is loaded then.
    bool LoadFile(const wchar_t* path);
    // Carries out the request on the loaded file; non-zero when it was carried out (also when
    // the player already was where the request leads; a stop counts once the sound has
    // stopped, even if the file could not go back to its start). 0 when nothing is loaded or
    // the value is not a PLAYOP.
    int PlayOrPause(PLAYOP op);
    // Moves the loaded file to a state as GetCurrPlayState numbers them: 0 stopped at the
    // start, 1 playing, 2 paused. True when the player is in that state afterwards.
    bool ChangePlayState(int state);
    // total receives the file's duration (0 with nothing loaded). S_OK, or a failure code.
    long GetTotalTime(__int64* total);
    // current receives the playing position (0 with nothing loaded, and after a stop).
    // S_OK, or a failure code.
    long GetCurrTime(__int64* current);
    // 1 while playing, 2 while paused, 0 otherwise (nothing loaded, stopped, or the end of
    // the file reached, where the player stops and goes back to the start by itself).
    unsigned GetCurrPlayState();

private:
    std::unique_ptr<CPlayerThread> m_thread; // the player, on the thread whose apartment holds the graph
};
