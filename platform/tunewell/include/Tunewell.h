#pragma once
// Tunewell.dll, the player library: plays one audio file at a time (whatever DirectShow can
// render, MP3 and WAV among them) on the default sound output.
//
// Times are in 100-nanosecond units. The calls may come from any thread, whether or not it
// has entered COM: the player keeps its playback graph on a thread of its own, in an
// apartment of its own, and never enters or leaves the caller's.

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
    PLAYOP_STOP = 3,  // stop and go back to the start of the file
};

class CComWorker;
class CPlayer;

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
    // the player already was where the request leads). 0 when nothing is loaded or the value
    // is not a PLAYOP.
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
    std::unique_ptr<CComWorker> m_worker; // the thread whose apartment holds the graph
    std::unique_ptr<CPlayer> m_player;    // made, used and destroyed on that thread only
};
