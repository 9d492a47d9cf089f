#pragma once
// The delivery side of the FIFO: when the next buffer falls due, and what it holds. A buffer
// takes the FIFO's oldest frames; where the FIFO has run dry it is silence, and the frames
// that silence stood for are dropped when they come (see PcmFrameFifo): the stream keeps
// its timeline, on which the packet reader places what the endpoint gives. Silence given
// before the first frame came only leads it.
//
// At every start the first buffer is held back instead while a small cushion gathers, so
// that packets arriving a little late do not punch holes into the buffers, and the delivery
// clock then counts from the moment it leaves: a receiver that pairs this stream's buffers
// with another's by arrival would otherwise hear everything captured shifted behind by the
// silent buffers sent meanwhile. An output that gives nothing at all (one that plays
// nothing may give no packets) is not waited for long: past the hold's bound the buffers
// leave on the clock from the start, as silence.
//
// Once sound has come, a buffer that falls due before the FIFO holds it waits for its
// frames, a little while at most, instead of going out part silent: on a busy machine the
// capture thread is held up now and then, and what the endpoint captured meanwhile comes
// all at once when it goes on. The delivery clock keeps counting from the start, so the
// buffers the wait cost go at once, as do those a delivery thread held up owes; the FIFO
// keeps a second of sound for that, so that nothing is cut while delivery catches up. Only
// when nothing comes for longer does silence go out, for the time nothing came.
//
// The delivery clock and the sound card's clock never run at quite the same rate (tens of
// parts per million apart, more on a poor card), so over an hour the FIFO would slowly fill
// up or run dry. The reader follows the sound card instead: once the stream flows it learns
// where the FIFO's fill sits as buffers leave (its mark, averaged over some seconds, as the
// endpoint's packets come in bursts), then keeps a smoothed fill there by speeding delivery
// up a little when the fill is above its mark and slowing it down below, and more the longer it
// stays there, so that the fill comes back to its mark and nothing is ever cut or inserted. The audio itself is untouched; only the pace of delivery moves,
// following clocks up to 2000 parts per million off. At a restart both are learnt afresh.

#include <windows.h>

#include "PcmFrameFifo.h"
#include "RealTimePacer.h"

class PacedReader {
public:
    explicit PacedReader(PcmFrameFifo* pFifo, RealTimePacer::Clock clock = RealTimePacer::PerformanceCounterSeconds);

    // The delivery clock starts now at the given frame count, with buffers of framesPerBuffer,
    // gathering its cushion first.
    void Start(ULONGLONG framesSoFar, size_t framesPerBuffer);
    // Milliseconds until the buffer that follows framesSoFar falls due (0 when it may go now);
    // while a buffer is held (the first, or one whose frames are late), how long to wait
    // before asking again.
    DWORD MillisecondsUntilNextBuffer(ULONGLONG framesSoFar) const;
    // Fills the buffer that follows framesSoFar: the FIFO's frames, and silence where it ran
    // dry. Returns how many frames came from the FIFO. Filling the first buffer ends its hold.
    size_t Fill(short* values, size_t frames, ULONGLONG framesSoFar);
    // Delivery's pace against nominal (above 1 when the sound card runs fast).
    double Pace() const { return m_pacer.Pace(); }

    // Frames kept in hand beyond the buffer being filled.
    static constexpr size_t kCushionFrames = 1024;
    // How long past its time the first buffer is held at most: while nothing at all has come,
    // well beyond the few tens of milliseconds an endpoint takes to start yet shorter than a
    // receiver pairing this stream with a microphone's holds of the microphone's buffers;
    // once sound comes, while its cushion gathers.
    static constexpr double kLongestWaitForSoundSeconds = 0.15;
    static constexpr double kLongestHoldSeconds = 0.5;
    // How long past its time a later buffer waits for its frames at most: beyond the tenths
    // of a second a thread is held up on a busy machine, yet well inside the half second a
    // mixer pairing this stream with a microphone's waits before letting the other pass alone.
    static constexpr double kLongestCatchUpSeconds = 0.3;
    // The FIFO's capacity for buffers of framesPerBuffer: room for two of them besides the
    // cushion, for the endpoint's packets coming in bursts and for a second of delivery held
    // up.
    static size_t FifoFramesFor(size_t framesPerBuffer);

private:
    bool CushionGathered(size_t frames) const;
    void FollowFill(double fill, size_t frames, ULONGLONG framesSoFar);

    PcmFrameFifo* m_pFifo;
    RealTimePacer m_pacer;
    size_t m_framesPerBuffer = 1;
    bool m_holding = true;  // the first buffer since Start has not left yet
    bool m_flowing = false; // a frame has come from the FIFO since Start
    // While the mark is learnt: the fills seen and the frames delivered since the stream flowed.
    double m_fillSum = 0;
    unsigned long long m_fillCount = 0;
    size_t m_learntFrames = 0;
    double m_mark = -1; // below 0 while it is being learnt
    double m_smoothedFill = 0;
    double m_lastingCorrection = 0; // the part of the pace's correction that the fill's past built up
};
