#pragma once
// Places each packet the endpoint gives on the stream's timeline and writes it into the FIFO,
// after silence for a gap before it. Where a packet belongs comes from its device position
// (a jump past what the stream gave is frames the device lost; the discontinuity flag marks
// one) and from its capture time (see CapturePacketReader). The timeline keeps the times on their expected course
// while they only jitter, following a sound card's clock that is off by a little, and jumps
// to them when they are later by more than a few packets: an output that gives nothing for a
// while (Windows gives no packets while nothing plays) is then silence of its length, not
// a shift of everything after it. A packet that is only late (the capture thread was held
// up) is on its course and goes in its place; where the delivery gave silence for it in the
// meantime the FIFO drops it as it comes.
//
// At a start the first frame captured leads the stream: the while a stream opened for it
// takes to give its first packet is not silence, but an output that gives nothing for longer
// (nothing plays yet) is. The timeline outlives the endpoint's streams: a stream opened
// afresh (the output changed) lands after silence for the time between.

#include <windows.h>

#include "CritSec.h"
#include "PcmFrameFifo.h"

struct CapturedPacket {
    UINT32 frames = 0;          // in the endpoint's mix format
    UINT64 devicePosition = 0;  // of its first frame, on the device's clock
    double seconds = 0;         // when its first frame was captured, on the pacer's clock
    bool stamped = false;       // seconds is the stream's own stamp, not the later arrival
    bool discontinuity = false;
    // Converted frames its own begin with that belong to the packets before it: a resampler
    // holds back the last few it was given until more comes.
    size_t heldFrames = 0;
};

class PacketTimeline {
public:
    explicit PacketTimeline(PcmFrameFifo* pFifo);
    PacketTimeline(const PacketTimeline&) = delete;
    PacketTimeline& operator=(const PacketTimeline&) = delete;

    // The delivered stream starts (again) at `seconds`: the FIFO empties, and the first frame
    // captured from then on belongs at its start.
    void Restart(double seconds);
    // A new stream of the endpoint, opened at `seconds`, at mixRate frames a second: its
    // device positions count from its start.
    void NewStream(DWORD mixRate, double seconds);
    // Writes a packet's frames, converted to the capture format, after silence for any gap
    // before it.
    void Write(const CapturedPacket& packet, const short* values, size_t frames);

    // A packet later than its course by more than this is placed by its time.
    static constexpr double kLargestJitterSeconds = 0.03;
    // The first packet of a stream opened for a start may come this long after it opened
    // before the wait counts as a gap: an endpoint's stream takes a few tens of milliseconds
    // to give its first packet, more on a busy machine.
    static constexpr double kLongestStartSeconds = 0.15;

private:
    // Seconds of silence that go before the packet; moves the course past it.
    double Place(const CapturedPacket& packet);

    CCritSec m_lock;
    PcmFrameFifo* m_pFifo;
    DWORD m_mixRate = 44100;
    bool m_anchored = false;       // the course holds a time
    bool m_starting = false;       // no packet since Restart
    double m_course = 0;           // when the next packet's first frame is expected
    double m_openedSeconds = 0;    // when the stream was opened
    bool m_streamStarting = false; // no packet from the stream yet
    UINT64 m_nextDevicePosition = 0;
};
