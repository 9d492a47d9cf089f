#pragma once
// The capture side of the loopback source: a thread that records what the default render
// endpoint plays, through a shared-mode loopback stream, converts it to the capture format
// and writes it onto the stream's timeline. When the default output changes or goes away
// (a notification says so, the running stream is invalidated, or it gives nothing for a
// while), the thread opens a stream on the default output again at once, the time between
// being silence on the timeline. When the endpoint cannot be opened, the thread tries again
// every half second; when it has found no stream it can read for several seconds in a row
// (an output that keeps refusing to open, whose mix format it cannot read, or whose stream
// opens but fails its reads), it stops trying and says so through the give-up handler,
// instead of leaving the source to deliver silence for ever.

#include <windows.h>
#include <audioclient.h>

#include <functional>

#include "MixFormatConverter.h"
#include "PacketTimeline.h"

class LoopbackCapture {
public:
    // Called once, on the capture thread, with the last failure, when the capture gives up.
    using GiveUpHandler = std::function<void(HRESULT)>;
    // One attempt at capturing: S_OK once stopped, S_FALSE when a stream should be opened
    // afresh at once, a failure when no stream could be read or the stream failed. Calls
    // `reading` once its stream has answered a read (see ReadCapturePackets): only then does
    // it count as running.
    using Attempt = std::function<HRESULT(const std::function<void()>& reading)>;

    struct Timing {
        DWORD retryMs = 500;
        DWORD giveUpMs = 5000; // failed attempts, with no stream read, for this long
    };

    LoopbackCapture(PacketTimeline* pTimeline, GiveUpHandler onGiveUp);
    // With another way of capturing and other timing, for tests of the retries.
    LoopbackCapture(Attempt attempt, GiveUpHandler onGiveUp, Timing timing);
    ~LoopbackCapture();
    LoopbackCapture(const LoopbackCapture&) = delete;
    LoopbackCapture& operator=(const LoopbackCapture&) = delete;

    // Starts the thread (once; a running capture stays as it is).
    HRESULT Start();
    // Ends the thread and waits for it.
    void Stop();
    // The stop signal (manual-reset), for an attempt to wait on.
    HANDLE StopEvent() const { return m_hStop; }
    // Signalled (auto-reset) when the output being recorded is no longer the one to record.
    HANDLE OutputChangedEvent() const { return m_hOutputChanged; }

private:
    static DWORD WINAPI ThreadProc(LPVOID pv);
    void CaptureUntilStopped();
    // Whether to open a stream again without the wait between failed attempts.
    static bool ReopensAtOnce(HRESULT hr, bool running);
    // Records from the default render endpoint until stopped (S_OK) or until the stream fails.
    HRESULT CaptureDefaultEndpoint(const std::function<void()>& reading);

    PacketTimeline* m_pTimeline = nullptr;
    Attempt m_attempt;
    GiveUpHandler m_onGiveUp;
    Timing m_timing;
    MixFormatConverter m_converter;
    HANDLE m_hThread = nullptr;
    HANDLE m_hStop;          // manual-reset
    HANDLE m_hOutputChanged; // auto-reset
};
