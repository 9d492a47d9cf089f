// The capture thread's retries: an output it cannot read (one that never opens, or whose
// stream opens but fails its reads) is tried again for a while and then given up, said once;
// a stream that is read now and then is never given up. Streams are scripted stand-ins of
// the endpoint's, read by the source's own packet reader.

#include <gtest/gtest.h>

#include <windows.h>
#include <audioclient.h>
#include <mmreg.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include "CapturePacketReader.h"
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

class ScriptedCaptureClient : public IAudioCaptureClient {
public:
    explicit ScriptedCaptureClient(const StreamScript& script)
        : m_script(script), m_quietLeft(script.quietReads), m_packetsLeft(script.packets),
          m_samples(kPacketFrames * 2, 0.25f)
    {
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, __uuidof(IAudioCaptureClient))) {
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // It lives on the attempt's stack.
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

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
    HRESULT Read(const StreamScript& script, HANDLE hStop, const std::function<void()>& reading)
    {
        ScriptedCaptureClient client(script);
        return ReadCapturePackets(&client, &m_converter, &m_timeline, 44100, hStop, reading);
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
        // A stream that stayed open longer than the bound is tried again before it is given up.
        {"has no packet for twice the bound, then fails", 120, 0, AUDCLNT_E_DEVICE_INVALIDATED, S_OK},
    };
    for (const StreamScript& script : scripts) {
        SCOPED_TRACE(script.name);
        ScriptedStreams streams;
        ASSERT_TRUE(streams.Configured());
        std::atomic<int> attempts{0};
        GiveUps giveUps;
        HANDLE hStop = nullptr;
        LoopbackCapture capture(
            [&](const std::function<void()>& reading) {
                ++attempts;
                return streams.Read(script, hStop, reading);
            },
            Recorder(&giveUps), kTiming);
        hStop = capture.StopEvent();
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
        HANDLE hStop = nullptr;
        LoopbackCapture capture(
            [&](const std::function<void()>& reading) {
                // Every other attempt cannot open the output at all.
                if (++attempts % 2 == 1) {
                    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
                }
                return streams.Read(script, hStop, reading);
            },
            Recorder(&giveUps), kTiming);
        hStop = capture.StopEvent();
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

} // namespace
