/*
 * Carries the expected start of the next buffer from one Place call to the next and moves it to
 * the arrival time only when the two disagree, so buffers must be placed in arrival order.
 */
#include "CaptureTimeEstimator.h"

#include <cmath>

CaptureTimeEstimator::CaptureTimeEstimator(long framesPerSecond, double latency, double threshold, double tolerance)
    : m_framesPerSecond(framesPerSecond),
      m_latency(latency),
      m_threshold(std::llround(threshold * framesPerSecond)),
      m_tolerance(std::llround(tolerance * framesPerSecond)),
      m_placed(false),
      m_next(0),
      m_lateBefore(false),
      m_previousArrival(0)
{
}

long long CaptureTimeEstimator::ArrivalEnd(double arrival) const
{
    return std::llround((arrival - m_latency) * m_framesPerSecond);
}

long long CaptureTimeEstimator::Place(double arrival, long long frames)
{
    const long long byArrival = ArrivalEnd(arrival) - frames;
    long long late = byArrival - m_next;
    // Ending after it arrived cannot be: a course ahead of the arrivals is set back at once.
    const bool ahead = late < -m_tolerance;
    // The gap must be at least half the buffer's duration: 5 ms for 441 frames at 44100 Hz.
    const bool apart = arrival - m_previousArrival >= frames / (2.0 * m_framesPerSecond);
    const bool behind = late > m_threshold && m_lateBefore && apart;
    if (!m_placed || ahead || behind) {
        m_next = byArrival;
        late = 0;
        m_placed = true;
    }
    // A jump has zeroed late, so another forward jump again needs two late buffers.
    m_lateBefore = late > m_threshold;
    m_previousArrival = arrival;
    const long long start = m_next;
    m_next += frames;
    return start;
}
