#include "PacedReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "CaptureFormat.h"

namespace {

// A second: the delivery thread held up that long on a busy machine finds everything captured
// meanwhile still there, and catches up instead of losing the oldest of it.
const size_t kSmallestFifoFrames = 44100;
// The fill is averaged over about ten seconds, which hides the endpoint's packets coming in
// bursts and the delivery thread's own jitter; the mark is learnt over as long.
const double kSmoothingSeconds = 10;
// A fill 100 frames above its mark speeds delivery up by 100 parts per million at once, and
// by as much again every minute it stays there: the first part settles the loop within a
// minute or two, the second takes the fill back to its mark whatever the card's rate, so a
// clock far off leaves the FIFO no nearer to running dry or to its bound than one close to
// nominal. The pace's jitter stays a few ppm.
const double kPacePerFrame = 1e-6;
const double kPacePerFrameSecond = kPacePerFrame / 60;
// Sound cards are within 100 ppm or so; the pace follows clocks twenty times as far off
// (2000 ppm) and moves no further than 2500 ppm. The fill then still sits at its mark, a
// few thousand frames, far from the FIFO's second, so nothing captured is cut.
const double kLargestCorrection = 2500e-6;
// While the first buffer is held, the FIFO is looked at this often.
const DWORD kHoldPollMs = 2;

} // namespace

PacedReader::PacedReader(PcmFrameFifo* pFifo, RealTimePacer::Clock clock)
    : m_pFifo(pFifo), m_pacer(kCaptureRate, std::move(clock))
{
}

size_t PacedReader::FifoFramesFor(size_t framesPerBuffer)
{
    return std::max(kSmallestFifoFrames, 2 * framesPerBuffer + kCushionFrames);
}

void PacedReader::Start(ULONGLONG framesSoFar, size_t framesPerBuffer)
{
    m_pacer.Start(framesSoFar);
    m_framesPerBuffer = std::max<size_t>(1, framesPerBuffer);
    m_holding = true;
    m_flowing = false;
    m_mark = -1;
    m_lastingCorrection = 0;
    m_fillSum = 0;
    m_fillCount = 0;
    m_learntFrames = 0;
}

bool PacedReader::CushionGathered(size_t frames) const
{
    return m_pFifo->Frames() >= frames + kCushionFrames;
}

DWORD PacedReader::MillisecondsUntilNextBuffer(ULONGLONG framesSoFar) const
{
    const ULONGLONG next = framesSoFar + m_framesPerBuffer;
    const DWORD wait = m_pacer.MillisecondsUntil(next);
    if (wait > 0) {
        return wait;
    }
    double bound = 0;
    if (m_holding) {
        if (CushionGathered(m_framesPerBuffer)) {
            return 0;
        }
        bound = m_pFifo->Frames() == 0 ? kLongestWaitForSoundSeconds : kLongestHoldSeconds;
    } else if ((m_flowing || m_pFifo->Frames() > 0) && m_pFifo->Frames() < m_framesPerBuffer) {
        bound = kLongestCatchUpSeconds;
    }
    const double holdLeft = bound + m_pacer.SecondsUntil(next);
    if (holdLeft <= 0) {
        return 0;
    }
    return std::min(kHoldPollMs, static_cast<DWORD>(std::ceil(holdLeft * 1000.0)));
}

size_t PacedReader::Fill(short* values, size_t frames, ULONGLONG framesSoFar)
{
    if (m_holding) {
        m_holding = false;
        if (CushionGathered(frames)) {
            // The held buffer leaves now, and the ones after it a buffer's time apart.
            m_pacer.PostponeTo(framesSoFar + frames);
        }
    }
    const size_t fill = m_pFifo->Frames();
    if (m_flowing && fill >= frames) {
        // Frames the clock already owes for are not above the mark: a stall leaves them,
        // and they go at once. A buffer that runs dry says nothing of the card's rate.
        const double late = std::max(0.0, -m_pacer.SecondsUntil(framesSoFar + frames)) * kCaptureRate;
        FollowFill(std::max(0.0, static_cast<double>(fill) - late), frames, framesSoFar);
    }
    const size_t taken = m_pFifo->Read(values, frames);
    m_flowing = m_flowing || taken > 0;
    if (taken < frames) {
        // Once the stream flows, the frames this silence stands for are dropped when they
        // come; before, the first frame follows it.
        if (m_flowing) {
            m_pFifo->SkipUnwritten(frames - taken);
        } else {
            m_pFifo->LeadWithSilence(frames - taken);
        }
        std::memset(values + taken * 2, 0, (frames - taken) * kCaptureFrameBytes);
    }
    return taken;
}

void PacedReader::FollowFill(double fill, size_t frames, ULONGLONG framesSoFar)
{
    if (m_mark < 0) {
        m_fillSum += fill;
        ++m_fillCount;
        m_learntFrames += frames;
        if (m_learntFrames >= kSmoothingSeconds * kCaptureRate) {
            m_smoothedFill = m_fillSum / m_fillCount;
            m_mark = m_smoothedFill;
            m_lastingCorrection = m_pacer.Pace() - 1;
        }
        return;
    }
    const double seconds = static_cast<double>(frames) / kCaptureRate;
    m_smoothedFill += (fill - m_smoothedFill) * std::min(1.0, seconds / kSmoothingSeconds);
    const double above = m_smoothedFill - m_mark;
    m_lastingCorrection =
        std::clamp(m_lastingCorrection + above * kPacePerFrameSecond * seconds, -kLargestCorrection, kLargestCorrection);
    const double correction =
        std::clamp(m_lastingCorrection + above * kPacePerFrame, -kLargestCorrection, kLargestCorrection);
    m_pacer.SetPace(framesSoFar + frames, 1 + correction);
}
