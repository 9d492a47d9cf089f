// The capture thread's retries: an output it cannot read (one that never opens, or whose
// stream opens but fails its reads) is tried again for a while and then given up, said once;
// a stream that is read now and then is never given up. Streams are scripted stand-ins of
// the endpoint's, read by the source's own packet reader.

#include <gtest/gtest.h>

#include <windows.h>
#include <audioclient.h>
#include <mmreg.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <mutex>
#include <vector>

#include "CapturePacketReader.h"
#include "CaptureTestSupport.h"
#include "DefaultOutputWatch.h"
#include "LoopbackCapture.h"

namespace {

const LoopbackCapture::Timing kTiming = {20, 300};
const UINT32 kPacketFrames = 441;

// What a scripted stream does: answers that it has no packet yet `quietReads` times, gives
// `packets` packets of float stereo, then fails every read with `failure`; a `takeFailure`
// fails taking a packet instead.
struct StreamScript {
    const char* name;
    int quietReads;
    int packets;
    HRESULT failure;
    HRESULT takeFailure;
};

class ScriptedCaptureClient : public StackCaptureClient {
public:
    explicit ScriptedCaptureClient(const StreamScript& script)
        : m_script(script), m_quietLeft(script.quietReads), m_packetsLeft(script.packets),
          m_samples(kPacketFrames * 2, 0.25f)
    {
    }

    STDMETHODIMP GetNextPacketSize(UINT32* pFrames) override
    {
        *pFrames = 0;
        if (m_quietLeft > 0) {
            --m_quietLeft;
            return S_OK;
        }
        if (m_packetsLeft > 0 || FAILED(m_script.takeFailure)) {
            *pFrames = kPacketFrames;
            return S_OK;
        }
        return m_script.failure;
    }
    STDMETHODIMP GetBuffer(BYTE** ppData, UINT32* pFrames, DWORD* pFlags, UINT64*, UINT64*) override
    {
        if (FAILED(m_script.takeFailure)) {
            return m_script.takeFailure;
        }
        --m_packetsLeft;
        *ppData = reinterpret_cast<BYTE*>(m_samples.data());
        *pFrames = kPacketFrames;
        *pFlags = 0;
        return S_OK;
    }
    STDMETHODIMP ReleaseBuffer(UINT32) override { return S_OK; }

private:
    StreamScript m_script;
    int m_quietLeft;
    int m_packetsLeft;
    std::vector<float> m_samples;
};

// The pieces an attempt reads a scripted stream with, as the source's capture does.
class ScriptedStreams {
public:
    // Ten seconds: the silence the timeline puts between the streams fits too.
    ScriptedStreams() : m_fifo(441000), m_timeline(&m_fifo)
    {
        WAVEFORMATEX format = {};
        format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
        format.nChannels = 2;
        format.nSamplesPerSec = 44100;
        format.wBitsPerSample = 32;
        format.nBlockAlign = 8;
        format.nAvgBytesPerSec = 44100 * 8;
        m_configured = m_converter.Configure(format);
    }

    bool Configured() const { return m_configured; }
    // Opens a stream of the script and reads it until it fails or the capture stops.
    HRESULT Read(const StreamScript& script, const LoopbackCapture& capture, const std::function<void()>& reading)
    {
        ScriptedCaptureClient client(script);
        return ReadCapturePackets(&client, &m_converter, &m_timeline, 44100, capture.StopEvent(),
                                  capture.OutputChangedEvent(), reading);
    }
    // The frames of sound read, not the silence between the streams (once: it empties the FIFO).
    size_t FramesRead()
    {
        std::vector<short> values(m_fifo.Frames() * 2);
        values.resize(m_fifo.Read(values.data(), values.size() / 2) * 2);
        size_t frames = 0;
        for (size_t i = 0; i < values.size(); i += 2) {
            frames += values[i] != 0;
        }
        return frames + static_cast<size_t>(m_fifo.DroppedFrames());
    }

private:
    MixFormatConverter m_converter;
    PcmFrameFifo m_fifo;
    PacketTimeline m_timeline;
    bool m_configured = false;
};

struct GiveUps {
    std::atomic<int> count{0};
    std::atomic<HRESULT> last{S_OK};
    std::atomic<ULONGLONG> at{0};
};

LoopbackCapture::GiveUpHandler Recorder(GiveUps* pGiveUps)
{
    return [pGiveUps](HRESULT hr) {
        pGiveUps->last = hr;
        pGiveUps->at = GetTickCount64();
        ++pGiveUps->count;
    };
}

// Waits up to timeoutMs for the condition.
template <typename Condition>
bool Within(DWORD timeoutMs, Condition condition)
{
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!condition()) {
        if (GetTickCount64() > end) {
            return false;
        }
        Sleep(5);
    }
    return true;
}

// When each attempt of a capture started, noted on its thread.
class AttemptStarts {
public:
    void Note()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_starts.push_back(GetTickCount64());
    }
    // Waits up to timeoutMs for a second attempt.
    bool Reopened(DWORD timeoutMs)
    {
        return Within(timeoutMs, [this] {
            std::lock_guard<std::mutex> guard(m_lock);
            return m_starts.size() >= 2;
        });
    }
    std::vector<ULONGLONG> Starts()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_starts;
    }

private:
    std::mutex m_lock;
    std::vector<ULONGLONG> m_starts;
};

TEST(LoopbackCaptureRetryTest, AnOutputThatNeverOpensIsGivenUpOnceAfterTheBound)
{
    for (HRESULT failure : {AUDCLNT_E_UNSUPPORTED_FORMAT, AUDCLNT_E_DEVICE_INVALIDATED, HRESULT_FROM_WIN32(ERROR_NOT_FOUND)}) {
        SCOPED_TRACE(testing::Message() << std::hex << failure);
        std::atomic<int> attempts{0};
        GiveUps giveUps;
        LoopbackCapture capture([&](const std::function<void()>&) { ++attempts; return failure; }, Recorder(&giveUps),
                                kTiming);
        const ULONGLONG started = GetTickCount64();
        ASSERT_EQ(S_OK, capture.Start());
        ASSERT_TRUE(Within(10000, [&] { return giveUps.count > 0; }));
        EXPECT_GE(giveUps.at - started, kTiming.giveUpMs);
        EXPECT_EQ(failure, giveUps.last.load());
        EXPECT_GE(attempts.load(), 2);
        // Given up means no more tries, and nothing said twice.
        const int attemptsThen = attempts;
        Sleep(5 * kTiming.retryMs);
        EXPECT_EQ(attemptsThen, attempts.load());
        EXPECT_EQ(1, giveUps.count.load());
        capture.Stop();
    }
}

TEST(LoopbackCaptureRetryTest, AStreamThatOpensButCannotBeReadIsGivenUpOnceAfterTheBound)
{
    const StreamScript scripts[] = {
        {"fails its first read", 0, 0, AUDCLNT_E_DEVICE_INVALIDATED, S_OK},
        {"fails to take its first packet", 0, 0, S_OK, AUDCLNT_E_BUFFER_ERROR},
        // Right after its start a stream has no packet yet: that answer reads nothing.
        {"has no packet yet, then fails its first read", 1, 0, AUDCLNT_E_DEVICE_INVALIDATED, S_OK},
        {"has no packet yet, then fails to take its first packet", 1, 0, S_OK, AUDCLNT_E_BUFFER_ERROR},
        // A stream that stayed open longer than the bound (yet not so long that it is opened
        // afresh for giving nothing) is tried again before it is given up.
        {"has no packet for longer than the bound, then fails", 70, 0, AUDCLNT_E_DEVICE_INVALIDATED, S_OK},
    };
    for (const StreamScript& script : scripts) {
        SCOPED_TRACE(script.name);
        ScriptedStreams streams;
        ASSERT_TRUE(streams.Configured());
        std::atomic<int> attempts{0};
        GiveUps giveUps;
        const LoopbackCapture* pCapture = nullptr;
        LoopbackCapture capture(
            [&](const std::function<void()>& reading) {
                ++attempts;
                return streams.Read(script, *pCapture, reading);
            },
            Recorder(&giveUps), kTiming);
        pCapture = &capture;
        const ULONGLONG started = GetTickCount64();
        ASSERT_EQ(S_OK, capture.Start());
        ASSERT_TRUE(Within(10000, [&] { return giveUps.count > 0; }));
        capture.Stop();
        std::printf("%s: %d attempts, given up after %llu ms\n", script.name, attempts.load(), giveUps.at - started);
        EXPECT_GE(giveUps.at - started, kTiming.giveUpMs);
        EXPECT_EQ(FAILED(script.failure) ? script.failure : script.takeFailure, giveUps.last.load());
        EXPECT_GE(attempts.load(), 2);
        EXPECT_EQ(1, giveUps.count.load());
        EXPECT_EQ(0u, streams.FramesRead());
    }
}

TEST(LoopbackCaptureRetryTest, AStreamReadNowAndThenIsNeverGivenUp)
{
    const StreamScript scripts[] = {
        {"reads a packet, then fails", 0, 1, AUDCLNT_E_DEVICE_INVALIDATED, S_OK},
        {"has no packet yet, reads one, then fails", 1, 1, AUDCLNT_E_DEVICE_INVALIDATED, S_OK},
    };
    for (const StreamScript& script : scripts) {
        SCOPED_TRACE(script.name);
        ScriptedStreams streams;
        ASSERT_TRUE(streams.Configured());
        std::atomic<int> attempts{0};
        GiveUps giveUps;
        const LoopbackCapture* pCapture = nullptr;
        LoopbackCapture capture(
            [&](const std::function<void()>& reading) {
                // Every other attempt cannot open the output at all.
                if (++attempts % 2 == 1) {
                    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
                }
                return streams.Read(script, *pCapture, reading);
            },
            Recorder(&giveUps), kTiming);
        pCapture = &capture;
        ASSERT_EQ(S_OK, capture.Start());
        Sleep(4 * kTiming.giveUpMs);
        capture.Stop();
        std::printf("%s: %d attempts, %d given up\n", script.name, attempts.load(), giveUps.count.load());
        EXPECT_GT(attempts.load(), 4);
        EXPECT_EQ(0, giveUps.count.load());
        // A packet from each stream opened, but the last one may have been stopped before its read.
        const size_t opened = static_cast<size_t>(attempts.load() / 2);
        const size_t framesRead = streams.FramesRead();
        EXPECT_LE(script.packets > 0 ? (opened - 1) * kPacketFrames : 0u, framesRead);
        EXPECT_GE(script.packets > 0 ? opened * kPacketFrames : 0u, framesRead);
    }
}

TEST(LoopbackCaptureRetryTest, AnOutputThatPlaysNothingAndFailsNowAndThenIsNeverGivenUp)
{
    // Nothing plays: every stream opens and gives nothing, and is opened afresh when its
    // silence has lasted. An open that fails now and then (the output being switched) is no
    // run of failures, however long the silence between two of them.
    const StreamScript idle = {"gives nothing", INT_MAX, 0, S_OK, S_OK};
    ScriptedStreams streams;
    ASSERT_TRUE(streams.Configured());
    std::atomic<int> attempts{0};
    GiveUps giveUps;
    const LoopbackCapture* pCapture = nullptr;
    LoopbackCapture capture(
        [&](const std::function<void()>& reading) {
            if (++attempts % 2 == 1) {
                return AUDCLNT_E_DEVICE_INVALIDATED;
            }
            return streams.Read(idle, *pCapture, reading);
        },
        Recorder(&giveUps), kTiming);
    pCapture = &capture;
    ASSERT_EQ(S_OK, capture.Start());
    Sleep(static_cast<DWORD>(4 * kLongestQuietSeconds * 1000));
    capture.Stop();
    std::printf("%d attempts, %d given up\n", attempts.load(), giveUps.count.load());
    EXPECT_GE(attempts.load(), 4);
    EXPECT_EQ(0, giveUps.count.load());
}

TEST(LoopbackCaptureRetryTest, StoppedBeforeTheBoundSaysNothing)
{
    GiveUps giveUps;
    LoopbackCapture capture([](const std::function<void()>&) { return HRESULT_FROM_WIN32(ERROR_NOT_FOUND); }, Recorder(&giveUps), kTiming);
    ASSERT_EQ(S_OK, capture.Start());
    Sleep(kTiming.giveUpMs / 3);
    capture.Stop();
    Sleep(kTiming.giveUpMs);
    EXPECT_EQ(0, giveUps.count.load());
}

TEST(LoopbackCaptureRetryTest, AStreamThatWasReadIsOpenedAfreshAtOnceWhenItFailsOrFallsSilent)
{
    // The default output went away: Windows invalidates the running stream, Wine's stream
    // just gives nothing more. Either way a stream is opened again on the default output at
    // once, or as soon as the silence has lasted, not after the wait between failed attempts.
    struct Case {
        StreamScript script;
        DWORD mostMs; // from the first attempt's start to the second's
    };
    const Case cases[] = {
        {{"reads packets, then the device is invalidated", 0, 5, AUDCLNT_E_DEVICE_INVALIDATED, S_OK}, 100},
        {{"reads packets, then gives nothing", 0, 5, S_OK, S_OK}, 1000},
    };
    const LoopbackCapture::Timing timing = {500, 5000};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.name);
        ScriptedStreams streams;
        ASSERT_TRUE(streams.Configured());
        AttemptStarts attemptStarts;
        GiveUps giveUps;
        const LoopbackCapture* pCapture = nullptr;
        LoopbackCapture capture(
            [&](const std::function<void()>& reading) {
                attemptStarts.Note();
                return streams.Read(c.script, *pCapture, reading);
            },
            Recorder(&giveUps), timing);
        pCapture = &capture;
        ASSERT_EQ(S_OK, capture.Start());
        const bool reopened = attemptStarts.Reopened(3000);
        capture.Stop();
        const std::vector<ULONGLONG> starts = attemptStarts.Starts();
        std::printf("%s: %zu attempts, the second %lld ms after the first\n", c.script.name, starts.size(),
                    starts.size() >= 2 ? static_cast<long long>(starts[1] - starts[0]) : -1LL);
        ASSERT_TRUE(reopened);
        EXPECT_LE(starts[1] - starts[0], c.mostMs);
        EXPECT_EQ(0, giveUps.count.load());
    }
}

TEST(LoopbackCaptureRetryTest, ANotifiedChangeOfTheDefaultOutputOpensAStreamAfreshAtOnce)
{
    // The stream gives a few packets, then nothing: without the notice it would be opened
    // afresh only once its silence has lasted.
    const StreamScript script = {"reads packets, then gives nothing", 0, 5, S_OK, S_OK};
    ScriptedStreams streams;
    ASSERT_TRUE(streams.Configured());
    AttemptStarts attemptStarts;
    GiveUps giveUps;
    const LoopbackCapture* pCapture = nullptr;
    LoopbackCapture capture(
        [&](const std::function<void()>& reading) {
            attemptStarts.Note();
            return streams.Read(script, *pCapture, reading);
        },
        Recorder(&giveUps), {500, 5000});
    pCapture = &capture;
    ASSERT_EQ(S_OK, capture.Start());
    Sleep(100);
    DefaultOutputWatch* pWatch = new DefaultOutputWatch(capture.OutputChangedEvent(), L"{recorded}");
    const ULONGLONG notified = GetTickCount64();
    pWatch->OnDefaultDeviceChanged(eRender, eConsole, L"{another}");
    pWatch->Release();
    const bool reopened = attemptStarts.Reopened(3000);
    capture.Stop();
    const std::vector<ULONGLONG> starts = attemptStarts.Starts();
    ASSERT_TRUE(reopened);
    std::printf("notified %llu ms after the start: opened afresh %lld ms later\n", notified - starts[0],
                static_cast<long long>(starts[1] - notified));
    EXPECT_LE(starts[1] - notified, 100u);
}

TEST(DefaultOutputWatchTest, SignalsOnlyChangesOfTheOutputBeingRecorded)
{
    struct Case {
        const char* name;
        std::function<void(IMMNotificationClient*)> call;
        bool signals;
    };
    const PROPERTYKEY anyKey = {};
    const Case cases[] = {
        {"another output becomes the default", [](IMMNotificationClient* p) { p->OnDefaultDeviceChanged(eRender, eConsole, L"{another}"); }, true},
        {"no output is the default any more", [](IMMNotificationClient* p) { p->OnDefaultDeviceChanged(eRender, eConsole, nullptr); }, true},
        {"the recorded output is made the default again", [](IMMNotificationClient* p) { p->OnDefaultDeviceChanged(eRender, eConsole, L"{recorded}"); }, false},
        {"another output becomes the default for communications", [](IMMNotificationClient* p) { p->OnDefaultDeviceChanged(eRender, eCommunications, L"{another}"); }, false},
        {"another recording device becomes the default", [](IMMNotificationClient* p) { p->OnDefaultDeviceChanged(eCapture, eConsole, L"{another}"); }, false},
        {"the recorded output is removed", [](IMMNotificationClient* p) { p->OnDeviceRemoved(L"{recorded}"); }, true},
        {"another output is removed", [](IMMNotificationClient* p) { p->OnDeviceRemoved(L"{another}"); }, false},
        {"the recorded output is unplugged", [](IMMNotificationClient* p) { p->OnDeviceStateChanged(L"{recorded}", DEVICE_STATE_UNPLUGGED); }, true},
        {"the recorded output is disabled", [](IMMNotificationClient* p) { p->OnDeviceStateChanged(L"{recorded}", DEVICE_STATE_DISABLED); }, true},
        {"the recorded output becomes active", [](IMMNotificationClient* p) { p->OnDeviceStateChanged(L"{recorded}", DEVICE_STATE_ACTIVE); }, false},
        {"another output is unplugged", [](IMMNotificationClient* p) { p->OnDeviceStateChanged(L"{another}", DEVICE_STATE_UNPLUGGED); }, false},
        {"an output is added", [](IMMNotificationClient* p) { p->OnDeviceAdded(L"{another}"); }, false},
        {"a property of the recorded output changes", [&anyKey](IMMNotificationClient* p) { p->OnPropertyValueChanged(L"{recorded}", anyKey); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE hChanged = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        ASSERT_NE(nullptr, hChanged);
        DefaultOutputWatch* pWatch = new DefaultOutputWatch(hChanged, L"{recorded}");
        IMMNotificationClient* pClient = nullptr;
        ASSERT_EQ(S_OK, pWatch->QueryInterface(__uuidof(IMMNotificationClient), reinterpret_cast<void**>(&pClient)));
        c.call(pClient);
        EXPECT_EQ(c.signals, WaitForSingleObject(hChanged, 0) == WAIT_OBJECT_0);
        pClient->Release();
        EXPECT_EQ(0u, pWatch->Release());
        CloseHandle(hChanged);
    }
}

} // namespace
