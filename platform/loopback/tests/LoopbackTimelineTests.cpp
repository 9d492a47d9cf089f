// Where each packet of the endpoint lands in the delivered stream, simulated on a scripted
// clock: a scripted capture stream gives 10 ms packets of 16-bit stereo, with device and
// performance-counter positions, as a sound card on a clock of its own makes them; the
// source's packet reader takes them every few milliseconds and the delivery side fills
// buffers from the FIFO as its thread wakes. The output may give nothing for a while (nothing
// plays), lose packets (the device position jumps), or the capture thread may be held up
// (the packets wait in the endpoint's half-second buffer). Every frame carries its number,
// low half left, high half right, so a frame cut, repeated or moved shows.

#include <gtest/gtest.h>

#include <windows.h>
#include <audioclient.h>
#include <mmreg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

#include "CapturePacketReader.h"
#include "CaptureTestSupport.h"
#include "MixFormatConverter.h"
#include "PacedReader.h"
#include "PcmFrameFifo.h"

namespace {

const UINT32 kPacketFrames = 441;
const size_t kBufferFrames = 1024;
const double kRate = 44100;
// The capture's stream opens a second before the delivered stream runs, as the capture starts
// at Pause, unless a script says otherwise.
const double kDeviceStart = 99;
const double kRunAt = 100;
const double kPollSeconds = 0.005;
const double kEndpointBufferSeconds = 0.5;

struct Window {
    double from = 0; // seconds after Run
    double seconds = 0;
    bool Holds(double moment) const { return moment >= kRunAt + from && moment < kRunAt + from + seconds; }
    double End() const { return kRunAt + from + seconds; }
};

struct Script {
    const char* name = "";
    double ppm = 0;        // the sound card's clock against the performance counter
    double seconds = 10;   // after Run
    Window idle;           // nothing plays: no packets, and the device position stands still
    Window lost;           // packets lost: the device position jumps over them, the next is flagged
    Window held;           // the capture thread takes nothing
    Window endpointHeld;   // the endpoint's own thread takes nothing: what the card made
                           // meanwhile comes at the end, stamped then
    bool qpcPositions = true;
    double opensAt = kDeviceStart; // when the capture's stream opens and its device starts
    bool reopens = false; // a stream quiet for kLongestQuietSeconds is opened afresh
    int flagEvery = 0;    // every n-th packet is flagged discontinuous, though nothing was lost
};

// The endpoint's stream: the packets the card has made by now, in its half-second buffer.
class ScriptedStream : public StackCaptureClient {
public:
    ScriptedStream(const Script& script, const double* pNow) : m_script(script), m_pNow(pNow), m_samples(kPacketFrames * 2)
    {
    }

    STDMETHODIMP GetNextPacketSize(UINT32* pFrames) override
    {
        MakePackets();
        *pFrames = m_queue.empty() ? 0 : kPacketFrames;
        return S_OK;
    }
    STDMETHODIMP GetBuffer(BYTE** ppData, UINT32* pFrames, DWORD* pFlags, UINT64* pDevicePosition,
                           UINT64* pQpcPosition) override
    {
        MakePackets();
        if (m_queue.empty()) {
            *pFrames = 0;
            return AUDCLNT_S_BUFFER_EMPTY;
        }
        const Packet& packet = m_queue.front();
        for (UINT32 i = 0; i < kPacketFrames; ++i) {
            const unsigned long long number = packet.index * kPacketFrames + i + 1;
            m_samples[2 * i] = static_cast<short>(number & 0xFFFF);
            m_samples[2 * i + 1] = static_cast<short>(number >> 16 & 0xFFFF);
        }
        *ppData = reinterpret_cast<BYTE*>(m_samples.data());
        *pFrames = kPacketFrames;
        *pFlags = packet.discontinuity ? AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY : 0;
        if (pDevicePosition != nullptr) {
            *pDevicePosition = packet.devicePosition;
        }
        if (pQpcPosition != nullptr) {
            *pQpcPosition = m_script.qpcPositions ? static_cast<UINT64>(packet.stamp * 1e7) : 0;
        }
        return S_OK;
    }
    STDMETHODIMP ReleaseBuffer(UINT32) override
    {
        m_queue.pop_front();
        return S_OK;
    }

    // A stream opened afresh: none of the old one's packets, device positions from 0.
    void Reopen()
    {
        MakePackets();
        for (const Packet& packet : m_queue) {
            m_given[packet.index] = false;
        }
        m_queue.clear();
        m_devicePosition = 0;
        m_discontinuity = false;
    }

    double PacketSeconds() const { return kPacketFrames / kRate / (1 + m_script.ppm * 1e-6); }
    // The number of the frame the card made at the moment.
    double FrameAt(double moment) const { return (moment - m_script.opensAt) / PacketSeconds() * kPacketFrames + 1; }
    // Whether the endpoint gave the packet that holds frame `number`.
    bool Gave(unsigned long long number) const
    {
        const unsigned long long index = (number - 1) / kPacketFrames;
        return index < m_given.size() && m_given[index];
    }

private:
    struct Packet {
        unsigned long long index;
        double start;
        double stamp; // the performance-counter position it is given
        UINT64 devicePosition;
        bool discontinuity;
    };

    void MakePackets()
    {
        for (;;) {
            const double start = m_script.opensAt + m_made * PacketSeconds();
            const bool heldBack = m_script.endpointHeld.Holds(start + PacketSeconds());
            if (start + PacketSeconds() > *m_pNow || (heldBack && *m_pNow < m_script.endpointHeld.End())) {
                break;
            }
            const double stamp = heldBack ? m_script.endpointHeld.End() : start;
            const unsigned long long index = m_made++;
            m_given.push_back(false);
            if (m_script.idle.Holds(start)) {
                continue;
            }
            if (m_script.lost.Holds(start)) {
                m_devicePosition += kPacketFrames;
                m_discontinuity = true;
                continue;
            }
            m_given.back() = true;
            const bool flag = m_discontinuity || (m_script.flagEvery > 0 && index % m_script.flagEvery == 0);
            m_queue.push_back({index, start, stamp, m_devicePosition, flag});
            m_devicePosition += kPacketFrames;
            m_discontinuity = false;
        }
        // A full endpoint buffer loses its oldest packets; the next one says so.
        while (!m_queue.empty() && m_queue.back().start - m_queue.front().start >= kEndpointBufferSeconds) {
            m_given[m_queue.front().index] = false;
            m_queue.pop_front();
            m_queue.front().discontinuity = true;
        }
    }

    Script m_script;
    const double* m_pNow;
    std::vector<short> m_samples;
    std::deque<Packet> m_queue;
    std::vector<bool> m_given; // by packet index
    unsigned long long m_made = 0;
    UINT64 m_devicePosition = 0;
    bool m_discontinuity = false;
};

struct Outcome {
    // Where delivered frames landed against where their capture time puts them, in frames
    // (above 0: later).
    long long firstShift = 0;
    long long leastShift = INT64_MAX;
    long long mostShift = INT64_MIN;
    long long lastShift = 0;
    unsigned long long repeated = 0; // frames delivered again, or out of order
    unsigned long long missing = 0;  // frames the endpoint gave that were never delivered
    unsigned long long cut = 0;      // frames the FIFO dropped for want of room
    unsigned long long silentFrames = 0; // after the first frame of sound
    double finalPace = 1;
};

unsigned long long NumberOf(const short* frame)
{
    return static_cast<unsigned short>(frame[0]) | static_cast<unsigned long long>(static_cast<unsigned short>(frame[1])) << 16;
}

Outcome Simulate(const Script& script)
{
    double now = kDeviceStart;
    ScriptedStream stream(script, &now);
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 44100 * 4;
    MixFormatConverter converter;
    EXPECT_TRUE(converter.Configure(format));
    PcmFrameFifo fifo(PacedReader::FifoFramesFor(kBufferFrames));
    PacketTimeline timeline(&fifo);
    const RealTimePacer::Clock clock = [&now] { return now; };
    std::unique_ptr<CapturePacketReader> capture;
    PacedReader reader(&fifo, clock);
    Jitter jitter(4321);

    Outcome outcome;
    const double runFrame = stream.FrameAt(kRunAt);
    std::vector<short> buffer(kBufferFrames * 2);
    ULONGLONG delivered = 0;
    unsigned long long lastNumber = 0;
    unsigned long long firstNumber = 0;
    unsigned long long numbered = 0;
    bool running = false;
    double nextPoll = kDeviceStart + kPollSeconds;
    double nextWake = kRunAt;
    const double end = kRunAt + script.seconds;
    while (now < end) {
        if (!running && nextWake <= nextPoll) {
            now = kRunAt;
            timeline.Restart(now);
            reader.Start(0, kBufferFrames);
            running = true;
            continue;
        }
        if (nextPoll <= nextWake) {
            now = nextPoll;
            if (capture == nullptr && now >= script.opensAt) {
                capture = std::make_unique<CapturePacketReader>(&converter, &timeline, 44100, clock);
            }
            if (capture != nullptr && script.reopens && capture->SecondsSinceLastPacket() >= kLongestQuietSeconds) {
                capture.reset();
                stream.Reopen();
                capture = std::make_unique<CapturePacketReader>(&converter, &timeline, 44100, clock);
            }
            if (capture != nullptr) {
                EXPECT_EQ(S_OK, capture->TakeAvailable(&stream));
            }
            nextPoll = now + kPollSeconds + 0.001 * jitter.Next();
            if (script.held.Holds(nextPoll)) {
                nextPoll = script.held.End();
            }
            continue;
        }
        now = nextWake;
        const DWORD waitMs = reader.MillisecondsUntilNextBuffer(delivered);
        if (waitMs > 0) {
            nextWake = now + waitMs / 1000.0 + 0.002 * jitter.Next() * jitter.Next();
            continue;
        }
        reader.Fill(buffer.data(), kBufferFrames, delivered);
        // A buffer of consecutive frames after the last one counts at once; hours of them
        // would take long frame by frame.
        const unsigned long long first = NumberOf(&buffer[0]);
        const unsigned long long last = NumberOf(&buffer[2 * (kBufferFrames - 1)]);
        if (numbered > 0 && first == lastNumber + 1 && last == first + kBufferFrames - 1) {
            const long long shift = static_cast<long long>(delivered) - std::llround(static_cast<double>(first) - runFrame);
            outcome.leastShift = std::min(outcome.leastShift, shift);
            outcome.mostShift = std::max(outcome.mostShift, shift);
            outcome.lastShift = shift;
            lastNumber = last;
            numbered += kBufferFrames;
            delivered += kBufferFrames;
            continue;
        }
        for (size_t i = 0; i < kBufferFrames; ++i) {
            const unsigned long long number = NumberOf(&buffer[2 * i]);
            if (number == 0) {
                outcome.silentFrames += numbered > 0;
                continue;
            }
            const long long shift = static_cast<long long>(delivered + i) - std::llround(static_cast<double>(number) - runFrame);
            if (numbered == 0) {
                outcome.firstShift = shift;
                firstNumber = number;
            }
            outcome.repeated += number <= lastNumber;
            outcome.leastShift = std::min(outcome.leastShift, shift);
            outcome.mostShift = std::max(outcome.mostShift, shift);
            outcome.lastShift = shift;
            lastNumber = std::max(lastNumber, number);
            ++numbered;
        }
        delivered += kBufferFrames;
    }
    unsigned long long given = 0;
    for (unsigned long long number = firstNumber; numbered > 0 && number <= lastNumber; number += kPacketFrames) {
        given += stream.Gave(number) ? kPacketFrames : 0;
    }
    // The first and last packets may have been delivered in part.
    outcome.missing = given > numbered + 2 * kPacketFrames ? given - numbered - 2 * kPacketFrames : 0;
    outcome.cut = fifo.DroppedFrames();
    outcome.finalPace = reader.Pace();
    return outcome;
}

void Print(const Script& script, const Outcome& outcome)
{
    std::printf("%-36s shift first %+6.1f ms, %+6.1f to %+6.1f ms, last %+6.1f ms; %llu repeated, %llu missing, "
                "%llu cut, %.0f ms silent, pace %+.0f ppm\n",
                script.name, outcome.firstShift / 44.1, outcome.leastShift / 44.1, outcome.mostShift / 44.1,
                outcome.lastShift / 44.1, outcome.repeated, outcome.missing, outcome.cut, outcome.silentFrames / 44.1,
                (outcome.finalPace - 1) * 1e6);
}

// Every frame lands within a packet of its capture time, none twice, none cut.
void ExpectOnTheTimeline(const Outcome& outcome)
{
    const long long packet = kPacketFrames;
    EXPECT_LE(std::llabs(outcome.firstShift), 2 * packet);
    EXPECT_LE(outcome.mostShift - outcome.leastShift, packet);
    EXPECT_LE(std::llabs(outcome.lastShift - outcome.firstShift), packet);
    EXPECT_EQ(0u, outcome.repeated);
    EXPECT_EQ(0u, outcome.cut);
}

enum class Gap { IdleAtStart, IdleMidStream, Lost };

// Puts a gap of `seconds` into the script: idle from the stream's opening, or idle or lost
// from 3 s after Run.
void PlaceGap(Script& script, Gap gap, double seconds)
{
    if (gap == Gap::IdleAtStart) {
        script.idle = {kDeviceStart - kRunAt, kRunAt - kDeviceStart + seconds};
    } else if (gap == Gap::IdleMidStream) {
        script.idle = {3, seconds};
    } else {
        script.lost = {3, seconds};
    }
}

TEST(LoopbackTimelineTest, AnOutputThatGivesNothingForAWhileIsSilenceOfItsLength)
{
    struct Case {
        const char* name;
        Gap gap;
        double seconds;
        bool qpcPositions;
    };
    const Case cases[] = {
        {"idle at the start 0.10 s", Gap::IdleAtStart, 0.10, true},
        {"idle at the start 0.14 s", Gap::IdleAtStart, 0.14, true},
        {"idle at the start 0.30 s", Gap::IdleAtStart, 0.30, true},
        {"idle at the start 0.50 s", Gap::IdleAtStart, 0.50, true},
        {"idle mid-stream 0.10 s", Gap::IdleMidStream, 0.10, true},
        {"idle mid-stream 0.14 s", Gap::IdleMidStream, 0.14, true},
        {"idle mid-stream 0.20 s", Gap::IdleMidStream, 0.20, true},
        {"idle mid-stream 0.50 s", Gap::IdleMidStream, 0.50, true},
        {"idle mid-stream 0.20 s, no QPC", Gap::IdleMidStream, 0.20, false},
        {"packets lost 0.15 s", Gap::Lost, 0.15, true},
        {"packets lost 0.25 s", Gap::Lost, 0.25, true},
        {"packets lost 0.15 s, no QPC", Gap::Lost, 0.15, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        script.name = c.name;
        script.qpcPositions = c.qpcPositions;
        PlaceGap(script, c.gap, c.seconds);
        const Outcome outcome = Simulate(script);
        Print(script, outcome);
        ExpectOnTheTimeline(outcome);
        EXPECT_EQ(0u, outcome.missing);
        // Silence stands for the time nothing came mid-stream, no more; at the start the
        // first frame lands at its time (checked above), after as much silence.
        const double silence = c.gap == Gap::IdleAtStart ? 0 : c.seconds * kRate;
        EXPECT_NEAR(silence, static_cast<double>(outcome.silentFrames), kPacketFrames);
    }
}

TEST(LoopbackTimelineTest, AStreamThatTakesAWhileToGiveItsFirstPacketLosesNoneOfIt)
{
    // The capture's stream opens a tenth of a second after Run (a busy machine) and gives its
    // first packet a little later still, after the first buffer has left as silence: that
    // wait is the stream's own, so its first frames follow the silence, none dropped for it.
    for (double firstPacketAfter : {0.05, 0.12, 0.15}) {
        SCOPED_TRACE(testing::Message() << "first packet " << firstPacketAfter << " s after opening");
        Script script;
        script.name = "stream opens 0.1 s after Run";
        script.opensAt = kRunAt + 0.1;
        // Idle from Run on, so that the stream's first packet falls inside the idle time
        // however the opening moment rounds (x87 keeps sums in wider registers).
        script.idle = {0, 0.1 + firstPacketAfter};
        const Outcome outcome = Simulate(script);
        Print(script, outcome);
        EXPECT_EQ(0u, outcome.missing);
        EXPECT_EQ(0u, outcome.repeated);
        EXPECT_EQ(0u, outcome.cut);
        EXPECT_EQ(0u, outcome.silentFrames);
        EXPECT_LE(outcome.mostShift - outcome.leastShift, static_cast<long long>(kPacketFrames));
    }
}

TEST(LoopbackTimelineTest, ACaptureHeldUpNeverDeliversFramesThatSilenceStoodFor)
{
    // Held up to the delivery's wait (0.3 s), the late frames go out in place; held longer,
    // silence goes out for the time past the wait, and the frames it stood for are dropped
    // when they come. Past the endpoint's half-second buffer the oldest are lost there.
    struct Case {
        const char* name;
        double seconds;
        bool qpcPositions;
        bool endpoint; // the endpoint's own thread is held instead, and stamps the packets late
    };
    const Case cases[] = {
        {"held 0.25 s", 0.25, true, false},
        {"held 0.35 s", 0.35, true, false},
        {"held 0.40 s", 0.40, true, false},
        {"held 0.45 s", 0.45, true, false},
        {"held 0.50 s", 0.50, true, false},
        {"held 0.60 s", 0.60, true, false},
        {"held 0.40 s, no QPC", 0.40, false, false},
        {"endpoint held 0.04 s", 0.04, true, true},
        {"endpoint held 0.10 s", 0.10, true, true},
        {"endpoint held 0.25 s", 0.25, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        script.name = c.name;
        script.qpcPositions = c.qpcPositions;
        (c.endpoint ? script.endpointHeld : script.held) = {3, c.seconds};
        const Outcome outcome = Simulate(script);
        Print(script, outcome);
        ExpectOnTheTimeline(outcome);
        EXPECT_LE(static_cast<double>(outcome.missing), static_cast<double>(outcome.silentFrames) + kPacketFrames);
        if (c.seconds < PacedReader::kLongestCatchUpSeconds) {
            EXPECT_EQ(0u, outcome.missing);
            EXPECT_EQ(0u, outcome.silentFrames);
        }
    }
}

TEST(LoopbackTimelineTest, FollowsASoundCardFarOffItsRateForHoursWithoutCuttingOrInserting)
{
    // Beyond the worst sound cards either way; PacedReaderTest follows those nearer nominal.
    for (double ppm : {-1200.0, 1200.0}) {
        SCOPED_TRACE(testing::Message() << ppm << " ppm");
        Script script;
        char name[40];
        std::snprintf(name, sizeof(name), "sound card %+.0f ppm, 3 h", ppm);
        script.name = name;
        script.ppm = ppm;
        script.seconds = 3 * 3600;
        const Outcome outcome = Simulate(script);
        Print(script, outcome);
        ExpectOnTheTimeline(outcome);
        EXPECT_EQ(0u, outcome.missing);
        EXPECT_EQ(0u, outcome.silentFrames);
        EXPECT_NEAR(ppm, (outcome.finalPace - 1) * 1e6, 10.0);
    }
}

TEST(LoopbackTimelineTest, AnOutputIdleLongerThanAStreamIsKeptIsSilenceOfItsLengthAcrossReopens)
{
    // A stream that gives nothing for half a second is opened afresh, its device positions
    // counting from 0 again, as often as the output stays idle: each reopen adds or loses no
    // time.
    struct Case {
        const char* name;
        Gap gap;
        double seconds;
    };
    const Case cases[] = {
        {"reopened, idle at the start 0.6 s", Gap::IdleAtStart, 0.6},
        {"reopened, idle at the start 1.07 s", Gap::IdleAtStart, 1.07},
        {"reopened, idle at the start 5 s", Gap::IdleAtStart, 5.0},
        {"reopened, idle mid-stream 0.6 s", Gap::IdleMidStream, 0.6},
        {"reopened, idle mid-stream 1.03 s", Gap::IdleMidStream, 1.03},
        {"reopened, idle mid-stream 60 s", Gap::IdleMidStream, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        script.name = c.name;
        script.reopens = true;
        script.seconds = c.seconds + 10;
        PlaceGap(script, c.gap, c.seconds);
        const Outcome outcome = Simulate(script);
        Print(script, outcome);
        ExpectOnTheTimeline(outcome);
        EXPECT_EQ(0u, outcome.missing);
        const double silence = c.gap == Gap::IdleAtStart ? 0 : c.seconds * kRate;
        EXPECT_NEAR(silence, static_cast<double>(outcome.silentFrames), kPacketFrames);
    }
}

// A float stereo stream at another rate than the capture's, of 10 ms packets at one level.
class LevelStream : public IAudioCaptureClient {
public:
    explicit LevelStream(DWORD rate) : m_frames(rate / 100), m_samples(m_frames * 2) {}

    STDMETHODIMP QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // It lives on the test's stack.
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetNextPacketSize(UINT32* pFrames) override
    {
        *pFrames = m_given ? 0 : m_frames;
        return S_OK;
    }
    STDMETHODIMP GetBuffer(BYTE** ppData, UINT32* pFrames, DWORD* pFlags, UINT64* pDevicePosition,
                           UINT64* pQpcPosition) override
    {
        *ppData = reinterpret_cast<BYTE*>(m_samples.data());
        *pFrames = m_frames;
        *pFlags = 0;
        *pDevicePosition = m_devicePosition;
        *pQpcPosition = static_cast<UINT64>(m_stamp * 1e7);
        return S_OK;
    }
    STDMETHODIMP ReleaseBuffer(UINT32) override
    {
        m_given = true;
        return S_OK;
    }

    // The next packet, captured at `stamp` at the device position.
    void Give(float level, UINT64 devicePosition, double stamp)
    {
        std::fill(m_samples.begin(), m_samples.end(), level);
        m_devicePosition = devicePosition;
        m_stamp = stamp;
        m_given = false;
    }
    UINT32 Frames() const { return m_frames; }

private:
    UINT32 m_frames;
    std::vector<float> m_samples;
    UINT64 m_devicePosition = 0;
    double m_stamp = 0;
    bool m_given = true;
};

TEST(LoopbackTimelineTest, AGapInAResampledStreamFollowsAllThatCameBeforeIt)
{
    // A second at one level, a gap of 0.2 s, a second at the opposite level: the resampler
    // holds the last few frames before the gap back until the next packet comes, and they
    // still go before the silence, none after it.
    struct Case {
        DWORD rate;
        bool lost; // the device position jumps over the gap (else the output was idle)
    };
    const Case cases[] = {{48000, false}, {48000, true}, {96000, false}, {32000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz" << (c.lost ? ", packets lost" : ", idle"));
        WAVEFORMATEX format = {};
        format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
        format.nChannels = 2;
        format.nSamplesPerSec = c.rate;
        format.wBitsPerSample = 32;
        format.nBlockAlign = 8;
        format.nAvgBytesPerSec = c.rate * 8;
        MixFormatConverter converter;
        ASSERT_TRUE(converter.Configure(format));
        PcmFrameFifo fifo(441000);
        PacketTimeline timeline(&fifo);
        double now = 10;
        timeline.Restart(now);
        CapturePacketReader reader(&converter, &timeline, c.rate, [&now] { return now; });
        LevelStream stream(c.rate);
        UINT64 devicePosition = 0;
        for (int packet = 0; packet < 200; ++packet) {
            const bool after = packet >= 100;
            if (after && packet == 100 && c.lost) {
                devicePosition += 20 * stream.Frames();
            }
            const double stamp = 10 + 0.01 * packet + (after ? 0.2 : 0);
            stream.Give(after ? -0.5f : 0.5f, devicePosition, stamp);
            devicePosition += stream.Frames();
            now = stamp + 0.01;
            ASSERT_EQ(S_OK, reader.TakeAvailable(&stream));
        }
        std::vector<short> values(fifo.Frames() * 2);
        values.resize(fifo.Read(values.data(), values.size() / 2) * 2);
        const size_t frames = values.size() / 2;
        size_t silenceFrom = 0;
        while (silenceFrom < frames && values[2 * silenceFrom] != 0) {
            ++silenceFrom;
        }
        size_t silenceTo = silenceFrom;
        while (silenceTo < frames && values[2 * silenceTo] == 0) {
            ++silenceTo;
        }
        size_t firstLevelAfter = 0; // frames of the first second's level after the silence
        for (size_t i = silenceTo; i < frames; ++i) {
            firstLevelAfter += values[2 * i] > 8192;
        }
        std::printf("%5lu Hz%s: silence from frame %zu for %zu frames; %zu frames of before after it\n",
                    static_cast<unsigned long>(c.rate), c.lost ? ", lost" : ", idle", silenceFrom,
                    silenceTo - silenceFrom, firstLevelAfter);
        EXPECT_NEAR(44100.0, static_cast<double>(silenceFrom), 2.0);
        EXPECT_NEAR(0.2 * 44100, static_cast<double>(silenceTo - silenceFrom), 2.0);
        EXPECT_EQ(0u, firstLevelAfter);
    }
}

TEST(LoopbackTimelineTest, APacketFlaggedDiscontinuousWithoutAGapInsertsNothing)
{
    // Some endpoints flag a packet now and then though the device position goes on and the
    // packet is on time: there is no gap to stand for. Where the stream gives no stamp the
    // packet's time is its arrival, late by as much as the reader's poll.
    struct Case {
        const char* name;
        int flagEvery;
        bool qpcPositions;
    };
    const Case cases[] = {
        {"flagged once a second", 100, true},
        {"flagged once a second, no QPC", 100, false},
        {"flagged ten times a second, no QPC", 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        script.name = c.name;
        script.seconds = 60;
        script.flagEvery = c.flagEvery;
        script.qpcPositions = c.qpcPositions;
        const Outcome outcome = Simulate(script);
        Print(script, outcome);
        ExpectOnTheTimeline(outcome);
        EXPECT_EQ(0u, outcome.missing);
        EXPECT_EQ(0u, outcome.silentFrames);
    }
}

} // namespace
