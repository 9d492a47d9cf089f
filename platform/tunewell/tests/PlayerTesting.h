#pragma once
// What the player's tests share: media files of a tone, bounded waits, and the clock in the
// player's 100-nanosecond units.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

const __int64 kUnitsPerSecond = 10000000;

// The tone in every test file: away from the test microphone's 440 Hz and its harmonics.
const double kToneHz = 750;
// An MP3 of the tone made by the recorder's encoder, 5 seconds of 44100 Hz stereo.
const double kMp3Seconds = 5;
// A WAV file of the tone, long enough for the speakers' monitor to hear a whole second of it.
const double kWavSeconds = 4;
// Made once per test program in a temp folder of its own.
const std::wstring& ToneMp3();
const std::wstring& ToneWav();
// A path in that folder for a test's own file.
std::wstring MediaPath(const std::wstring& name);

// A canonical 44-byte-header WAV file of 16-bit stereo PCM at 44100 Hz.
void WriteWavFile(const std::wstring& path, const std::vector<BYTE>& pcm);

// Runs task on a thread of its own; false when it has not ended within timeoutMs (the thread
// is then left behind, so the test goes on and fails instead of hanging).
bool RunWithin(DWORD timeoutMs, std::function<void()> task);

// A thread of the test's own that runs the tasks handed to it, one at a time. Made before the
// test makes the platform busy (a graph that holds the loader keeps new threads from
// starting), it can still call the player then.
class CallerThread {
public:
    CallerThread();
    // Lets the thread end after its task; a task that hangs leaves it behind.
    ~CallerThread();
    CallerThread(const CallerThread&) = delete;
    CallerThread& operator=(const CallerThread&) = delete;

    // Runs task on the thread; false when it has not ended within timeoutMs, or when an
    // earlier task is still running.
    bool Run(DWORD timeoutMs, std::function<void()> task);

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

// The threads of this process, counted by the system.
int ThreadsOfThisProcess();

// Polls condition every 10 ms; false when it has not held within timeoutMs.
bool WaitUntil(DWORD timeoutMs, const std::function<bool()>& condition);

// Seconds on a monotonic clock.
double Now();

// Whether a visible top-level window (a message box, say) of this process exists.
bool HasVisibleWindow();
