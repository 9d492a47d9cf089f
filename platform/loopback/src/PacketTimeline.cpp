#include "PacketTimeline.h"

#include <algorithm>
#include <cmath>

#include "CaptureFormat.h"

namespace {

// How much of a packet's difference from its course the course takes on: the course follows
// a sound card hundreds of ppm off within a millisecond, while jitter of a few milliseconds
// moves it by a fraction of one.
const double kFollowing = 1.0 / 16;

} // namespace

PacketTimeline::PacketTimeline(PcmFrameFifo* pFifo) : m_pFifo(pFifo)
{
}

void PacketTimeline::Restart(double seconds)
{
    CAutoLock lock(&m_lock);
    m_pFifo->Clear();
    m_course = seconds;
    m_anchored = true;
    m_starting = true;
}

void PacketTimeline::NewStream(DWORD mixRate, double seconds)
{
    CAutoLock lock(&m_lock);
    m_mixRate = mixRate > 0 ? mixRate : kCaptureRate;
    m_openedSeconds = seconds;
    m_streamStarting = true;
    // A stream's device position counts from its own start.
    m_nextDevicePosition = 0;
}

void PacketTimeline::Write(const CapturedPacket& packet, const short* values, size_t frames)
{
    CAutoLock lock(&m_lock);
    const bool starting = m_starting;
    const double silence = Place(packet);
    if (silence > 0) {
        // What the converter held back of the packets before the gap goes before it.
        const size_t held = starting ? 0 : std::min(packet.heldFrames, frames);
        if (held > 0) {
            m_pFifo->Write(values, held);
            values += held * 2;
            frames -= held;
        }
        m_pFifo->WriteSilence(static_cast<size_t>(std::llround(silence * kCaptureRate)));
    }
    m_pFifo->Write(values, frames);
}

double PacketTimeline::Place(const CapturedPacket& packet)
{
    const double lostSeconds = packet.devicePosition > m_nextDevicePosition
                                   ? static_cast<double>(packet.devicePosition - m_nextDevicePosition) / m_mixRate
                                   : 0;
    m_nextDevicePosition = packet.devicePosition + packet.frames;
    if (!m_anchored) {
        m_anchored = true;
        m_course = packet.seconds;
    }
    const double late = packet.seconds - m_course;
    // A stream opened for this start takes a while to give its first packet: that time is
    // its own, not the output's silence. Its device position still says what it missed.
    const bool ownStart = m_starting && m_streamStarting && packet.seconds - m_openedSeconds <= kLongestStartSeconds;
    m_starting = false;
    m_streamStarting = false;
    // A flagged packet later than its course follows a gap, however short, where its time is
    // the stream's stamp; an arrival is late by as much as a poll whether or not there was one.
    const double tolerance = packet.discontinuity && packet.stamped ? 0 : kLargestJitterSeconds;
    const double timeGap = !ownStart && late > tolerance ? late : 0;

    double silence = 0;
    if (lostSeconds > 0 && std::fabs(lostSeconds - late) <= kLargestJitterSeconds) {
        // The device's count is exact where the time agrees with it.
        silence = lostSeconds;
        m_course += lostSeconds;
    } else if (timeGap > 0) {
        silence = timeGap;
        m_course = packet.seconds;
    } else if (ownStart) {
        m_course = packet.seconds;
    } else {
        // Early packets too only draw the course towards them: nothing is cut, and a packet
        // stamped early by a burst does not make the next one look late.
        m_course += late * kFollowing;
    }
    m_course += static_cast<double>(packet.frames) / m_mixRate;
    return silence;
}
