#pragma once
// The delivery clock: frame counts turned into moments of a monotonic clock (the performance
// counter), from the moment the stream (re)starts running. Frames fall due when their time
// has passed on this clock, whatever the endpoint's packets do. Its pace can be changed a
// little while it runs, so that delivery follows the sound card's clock; a change takes
// effect from the frames due next, so the schedule never jumps.

#include <windows.h>

#include <functional>

class RealTimePacer {
public:
    // Seconds on a monotonic clock.
    using Clock = std::function<double()>;

    explicit RealTimePacer(DWORD framesPerSecond, Clock clock = PerformanceCounterSeconds);

    // The clock starts now, at the given frame count of the stream, at the nominal pace.
    void Start(ULONGLONG framesSoFar);
    // Milliseconds until the stream's frame count may reach `frames` (0 when it may now).
    DWORD MillisecondsUntil(ULONGLONG frames) const;
    // Seconds until the stream's frame count may reach `frames` (below 0 once it has passed).
    double SecondsUntil(ULONGLONG frames) const;
    // When `frames` fell due before now, the whole schedule moves later so that they fall
    // due now; the pace stays.
    void PostponeTo(ULONGLONG frames);
    // From frame count `frames` on, frames fall due `factor` times as fast as nominal.
    void SetPace(ULONGLONG frames, double factor);
    double Pace() const { return m_pace; }

    static double PerformanceCounterSeconds();

private:
    double DueAt(ULONGLONG frames) const;

    DWORD m_framesPerSecond;
    Clock m_clock;
    double m_startSeconds = 0;
    ULONGLONG m_startFrames = 0;
    double m_pace = 1;
};
