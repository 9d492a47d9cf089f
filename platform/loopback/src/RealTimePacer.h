#pragma once
// The delivery clock: frame counts turned into moments of the monotonic performance counter,
// from the moment the stream (re)starts running. Frames fall due when their time has passed
// on this clock, whatever the endpoint's packets do.

#include <windows.h>

class RealTimePacer {
public:
    explicit RealTimePacer(DWORD framesPerSecond);

    // The clock starts now, at the given frame count of the stream.
    void Start(ULONGLONG framesSoFar);
    // Milliseconds until the stream's frame count may reach `frames` (0 when it may now).
    DWORD MillisecondsUntil(ULONGLONG frames) const;

private:
    DWORD m_framesPerSecond;
    LONGLONG m_frequency;
    LONGLONG m_startCount = 0;
    ULONGLONG m_startFrames = 0;
};
