#include "RealTimePacer.h"

#include <cmath>

RealTimePacer::RealTimePacer(DWORD framesPerSecond) : m_framesPerSecond(framesPerSecond)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    m_frequency = frequency.QuadPart;
}

void RealTimePacer::Start(ULONGLONG framesSoFar)
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    m_startCount = now.QuadPart;
    m_startFrames = framesSoFar;
}

DWORD RealTimePacer::MillisecondsUntil(ULONGLONG frames) const
{
    if (frames <= m_startFrames) {
        return 0;
    }
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const double elapsed = static_cast<double>(now.QuadPart - m_startCount) / m_frequency;
    const double due = static_cast<double>(frames - m_startFrames) / m_framesPerSecond;
    return due <= elapsed ? 0 : static_cast<DWORD>(std::ceil((due - elapsed) * 1000.0));
}
