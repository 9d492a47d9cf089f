/*
 * Maps frame counts to clock times along a straight line through an anchor, m_startSeconds and
 * m_startFrames, at the nominal rate times m_pace. Start, PostponeTo and SetPace move that anchor,
 * and the waits are worked out from it.
 */
#include "RealTimePacer.h"

#include <cmath>
#include <utility>

RealTimePacer::RealTimePacer(DWORD framesPerSecond, Clock clock)
    : m_framesPerSecond(framesPerSecond), m_clock(std::move(clock))
{
}

double RealTimePacer::PerformanceCounterSeconds()
{
    LARGE_INTEGER frequency;
    LARGE_INTEGER now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / frequency.QuadPart;
}

void RealTimePacer::Start(ULONGLONG framesSoFar)
{
    m_startSeconds = m_clock();
    m_startFrames = framesSoFar;
    m_pace = 1;
}

double RealTimePacer::DueAt(ULONGLONG frames) const
{
    // The counts are unsigned, so the smaller is taken from the larger and the sign put back
    // afterwards.
    const double since = frames >= m_startFrames ? static_cast<double>(frames - m_startFrames)
                                                 : -static_cast<double>(m_startFrames - frames);
    return m_startSeconds + since / (m_framesPerSecond * m_pace);
}

DWORD RealTimePacer::MillisecondsUntil(ULONGLONG frames) const
{
    if (frames <= m_startFrames) {
        return 0;
    }
    const double wait = SecondsUntil(frames);
    // Rounded up, so that 0.2 ms left gives 1 and not a 0 that would mean due.
    return wait <= 0 ? 0 : static_cast<DWORD>(std::ceil(wait * 1000.0));
}

double RealTimePacer::SecondsUntil(ULONGLONG frames) const
{
    return DueAt(frames) - m_clock();
}

void RealTimePacer::PostponeTo(ULONGLONG frames)
{
    const double now = m_clock();
    if (DueAt(frames) < now) {
        m_startSeconds = now;
        m_startFrames = frames;
    }
}

void RealTimePacer::SetPace(ULONGLONG frames, double factor)
{
    // Must come first, while DueAt still uses the old anchor and pace; that keeps the due time of
    // `frames` unchanged.
    m_startSeconds = DueAt(frames);
    m_startFrames = frames;
    m_pace = factor;
}
