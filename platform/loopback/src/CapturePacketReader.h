#pragma once
// The reading side of an endpoint's capture stream: every few milliseconds it takes the
// packets there are, converts them to the capture format and writes them onto the timeline.
// A packet's capture time is the earlier of the performance-counter position the stream
// gives, where it agrees with the arrival, and its arrival: the packets taken at once were
// captured one after the other up to now, so a backlog (the thread was held up) counts back
// from now.

#include <windows.h>
#include <audioclient.h>

#include <functional>
#include <vector>

#include "MixFormatConverter.h"
#include "PacketTimeline.h"
#include "RealTimePacer.h"

class CapturePacketReader {
public:
    // A new stream of the endpoint at mixRate frames a second.
    CapturePacketReader(MixFormatConverter* pConverter, PacketTimeline* pTimeline, DWORD mixRate,
                        RealTimePacer::Clock clock = RealTimePacer::PerformanceCounterSeconds);

    // Takes every packet the stream holds now; S_OK once it has none left, or the failure
    // (what was taken before it is written all the same).
    HRESULT TakeAvailable(IAudioCaptureClient* pCapture);
    // True once a packet was taken.
    bool Read() const { return m_read; }
    // Seconds since the last packet was taken, or since the stream opened.
    double SecondsSinceLastPacket() const { return m_clock() - m_lastPacketSeconds; }

private:
    struct Taken {
        CapturedPacket packet;
        UINT64 qpcPosition;
        size_t firstValue; // in m_converted
        size_t values;
    };

    HRESULT TakeOne(IAudioCaptureClient* pCapture, bool* pNone);
    void WriteTaken();

    MixFormatConverter* m_pConverter;
    PacketTimeline* m_pTimeline;
    DWORD m_mixRate;
    RealTimePacer::Clock m_clock;
    std::vector<short> m_converted;
    std::vector<Taken> m_taken;
    bool m_read = false;
    double m_lastPacketSeconds;
};

// Reads until hStop is signalled (S_OK), a read fails (its failure), or the stream should be
// opened afresh (S_FALSE): hOutputChanged is signalled (see DefaultOutputWatch), or no packet
// has come for kLongestQuietSeconds. Calls `reading` once, when the first packet has been
// taken: a stream that opens but cannot be read never counts as running, even when it first
// answers that it has no packet yet, as every stream does right after its start.
HRESULT ReadCapturePackets(IAudioCaptureClient* pCapture, MixFormatConverter* pConverter, PacketTimeline* pTimeline,
                           DWORD mixRate, HANDLE hStop, HANDLE hOutputChanged, const std::function<void()>& reading);

// How long a stream may give nothing before it is opened afresh: where the output it records
// went away, Wine's stream gives neither packets nor an error, and no notification comes.
// On Windows an output that plays nothing gives no packets either; opening its stream again
// now and then costs nothing, as the timeline counts the time between as silence.
const double kLongestQuietSeconds = 0.5;
