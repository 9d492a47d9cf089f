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
// A fill 100 frames above its mark speeds delivery up by 100 parts per million: the loop
// settles within a minute or two, overshooting by a few per cent, and a clock 500 ppm off is
// followed with the fill 500 frames (11 ms) from its mark, still short of running dry.
const double kPacePerFrame = 1e-6;
// Sound cards are within 100 ppm or so and are followed up to 500 ppm; the pace may move
// twice as far while the loop settles, and no further.
const double kLargestCorrection = 1000e-6;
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
    m_gathering = true;
    ForgetMark();
}

void PacedReader::ForgetMark()
{
    m_mark = -1;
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
    } else if (!m_gathering && m_pFifo->Frames() < m_framesPerBuffer) {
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
    size_t taken = 0;
    if (!m_gathering || fill >= frames + kCushionFrames) {
        if (!m_gathering) {
            FollowFill(fill, frames, framesSoFar);
        }
        taken = m_pFifo->Read(values, frames);
        m_gathering = taken < frames;
        if (m_gathering) {
            ForgetMark(); // learnt afresh once the cushion is back; the pace stays as it is
        }
    }
    std::memset(values + taken * 2, 0, (frames - taken) * kCaptureFrameBytes);
    return taken;
}

void PacedReader::FollowFill(size_t fill, size_t frames, ULONGLONG framesSoFar)
{
    if (m_mark < 0) {
        m_fillSum += static_cast<double>(fill);
        ++m_fillCount;
        m_learntFrames += frames;
        if (m_learntFrames >= kSmoothingSeconds * kCaptureRate) {
            // Placed so that the pace goes on as it is: after running dry the correction
            // already found is kept, not dropped back to nominal.
            m_smoothedFill = m_fillSum / m_fillCount;
            m_mark = m_smoothedFill - (m_pacer.Pace() - 1) / kPacePerFrame;
        }
        return;
    }
    const double weight = std::min(1.0, static_cast<double>(frames) / kCaptureRate / kSmoothingSeconds);
    m_smoothedFill += (static_cast<double>(fill) - m_smoothedFill) * weight;
    const double correction =
        std::clamp((m_smoothedFill - m_mark) * kPacePerFrame, -kLargestCorrection, kLargestCorrection);
    m_pacer.SetPace(framesSoFar + frames, 1 + correction);
}
