#include "DSGrabberCallback.h"

#include <algorithm>
#include <chrono>

namespace {

// Least seconds from the capture of a buffer's last frame to its arrival at the grabber: a
// driver hands over whole packets of 10 ms or more, some time after their last frame.
const double kCaptureLatency = 0.020;
// Arrivals that part from the course by more than this are a loss, a stall or a drift; less
// is the jitter of threads on a busy machine.
const double kJumpThreshold = 0.060;
// A buffer that arrives earlier than the course allows by more than this shows the course
// late: it is set back, by steps small against a capture buffer.
const double kAheadTolerance = 0.020;
// Nothing arrived for this long, a few capture buffers' time: the device has stalled.
const double kStallSeconds = 0.150;
// The most a buffer's arrival hands to the ring at once, and the pause between two such
// parts at Stop: the pump empties the ring far faster.
const size_t kRingPartBytes = DSGrabberCallback::kRingBufferSize / 4;
const DWORD kRingPartPauseMs = 10;
// Where queued silence is written to the ring from, a part at a time.
const BYTE kSilence[kRingPartBytes] = {};
// How often Stop looks again whether the device has stalled while it waits.
const std::chrono::milliseconds kStallCheck(10);

} // namespace

double DSGrabberCallback::PerformanceCounterSeconds()
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

DSGrabberCallback::DSGrabberCallback(Clock clock)
    : m_clock(std::move(clock)),
      m_pQueueBuffer(new CQueueBuffer(kRingBufferSize)),
      m_bKeeping(true),
      m_clockStart(0),
      m_bytesPerSecond(0),
      m_blockAlign(1),
      m_estimator(1, kCaptureLatency, kJumpThreshold, kAheadTolerance),
      m_lastArrival(0),
      m_laid(0),
      m_queueRead(0),
      m_keptSound(false),
      m_heldSilence(0)
{
}

DSGrabberCallback::~DSGrabberCallback()
{
    delete m_pQueueBuffer;
    m_pQueueBuffer = nullptr;
}

void DSGrabberCallback::SetKeeping(bool keeping)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_bKeeping = keeping;
    if (m_bytesPerSecond > 0) {
        const LONGLONG position = ClockPosition();
        const bool open = !m_stretches.empty() && m_stretches.back().until == kOpen;
        if (!keeping && open)
            m_stretches.back().until = std::max(m_stretches.back().from, position);
        else if (keeping && !open)
            m_stretches.push_back(Stretch{position, kOpen});
    }
}

LONGLONG DSGrabberCallback::ClockPosition() const
{
    const LONGLONG bytes = static_cast<LONGLONG>((m_clock() - m_clockStart) * m_bytesPerSecond);
    return bytes - bytes % m_blockAlign;
}

double DSGrabberCallback::SinceLastArrival() const
{
    return m_clock() - m_clockStart - m_lastArrival;
}

void DSGrabberCallback::StartClock(DWORD bytesPerSecond, WORD blockAlign)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_clockStart = m_clock();
    m_bytesPerSecond = bytesPerSecond;
    m_blockAlign = blockAlign ? blockAlign : 1;
    m_estimator = CaptureTimeEstimator(static_cast<long>(bytesPerSecond / m_blockAlign), kCaptureLatency,
                                       kJumpThreshold, kAheadTolerance);
    m_lastArrival = 0;
    m_laid = 0;
    m_stretches.clear();
    if (m_bKeeping)
        m_stretches.push_back(Stretch{0, kOpen});
    m_queue.clear();
    m_queueRead = 0;
    m_silences.clear();
    m_keptSound = false;
    m_heldSilence = 0;
}

bool DSGrabberCallback::KeepUntilNow(DWORD timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool reached = true;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        LONGLONG limit = 0;
        if (m_bytesPerSecond > 0 && !m_stretches.empty()) {
            Stretch& last = m_stretches.back();
            if (last.until == kOpen)
                last.until = std::max(last.from, ClockPosition());
            limit = last.until;
        }
        // Woken by BufferCB at each delivery, and bounded by the deadline.
        while (m_laid < limit && SinceLastArrival() < kStallSeconds) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline)
                break;
            m_laidChanged.wait_for(lock, std::min<std::chrono::steady_clock::duration>(deadline - now, kStallCheck));
        }
        reached = m_laid >= limit;
        if (!reached)
            Lay(nullptr, limit, 0);
    }
    // The whole take goes to the ring, by parts; nothing more is kept meanwhile, so this ends.
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            MoveToRing(kRingPartBytes);
            if (QueueEmpty())
                break;
        }
        Sleep(kRingPartPauseMs);
    }
    return reached;
}

void DSGrabberCallback::Lay(const BYTE* buffer, LONGLONG position, LONGLONG length)
{
    if (position > m_laid)
        KeepStretches(nullptr, m_laid, position - m_laid);
    const LONGLONG from = std::max(position, m_laid);
    if (buffer && position + length > from)
        KeepStretches(buffer + (from - position), from, position + length - from);
    m_laid = std::max(m_laid, position + length);
}

void DSGrabberCallback::KeepStretches(const BYTE* buffer, LONGLONG position, LONGLONG length)
{
    for (const Stretch& stretch : m_stretches) {
        const LONGLONG from = std::max(position, stretch.from);
        const LONGLONG until = stretch.until == kOpen ? position + length : std::min(position + length, stretch.until);
        if (until <= from)
            continue;
        if (!buffer && !m_keptSound) {
            m_heldSilence += until - from;
        } else if (buffer) {
            if (!m_keptSound) {
                QueueSilence(m_heldSilence);
                m_heldSilence = 0;
                m_keptSound = true;
            }
            m_queue.insert(m_queue.end(), buffer + (from - position), buffer + (until - position));
        } else {
            QueueSilence(until - from);
        }
    }
}

void DSGrabberCallback::QueueSilence(LONGLONG length)
{
    if (length <= 0)
        return;
    if (!m_silences.empty() && m_silences.back().before == m_queue.size())
        m_silences.back().length += length;
    else
        m_silences.push_back(Silence{m_queue.size(), length});
}

bool DSGrabberCallback::QueueEmpty() const
{
    return m_queueRead == m_queue.size() && m_silences.empty();
}

void DSGrabberCallback::MoveToRing(size_t count)
{
    while (count > 0 && !QueueEmpty()) {
        size_t part = 0;
        if (!m_silences.empty() && m_silences.front().before == m_queueRead) {
            Silence& silence = m_silences.front();
            part = static_cast<size_t>(std::min<LONGLONG>(silence.length, std::min(count, sizeof(kSilence))));
            m_pQueueBuffer->Write(kSilence, static_cast<int>(part));
            silence.length -= static_cast<LONGLONG>(part);
            if (silence.length == 0)
                m_silences.pop_front();
        } else {
            const size_t until = m_silences.empty() ? m_queue.size() : m_silences.front().before;
            part = std::min(count, until - m_queueRead);
            m_pQueueBuffer->Write(m_queue.data() + m_queueRead, static_cast<int>(part));
            m_queueRead += part;
        }
        count -= part;
    }
    if (QueueEmpty()) {
        m_queue.clear();
        m_queueRead = 0;
    }
}

STDMETHODIMP DSGrabberCallback::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_ISampleGrabberCB) || IsEqualIID(riid, IID_IUnknown)) {
        *ppv = static_cast<ISampleGrabberCB*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) DSGrabberCallback::AddRef()
{
    return 2;
}

STDMETHODIMP_(ULONG) DSGrabberCallback::Release()
{
    return 1;
}

STDMETHODIMP DSGrabberCallback::SampleCB(double, IMediaSample*)
{
    return S_OK;
}

STDMETHODIMP DSGrabberCallback::BufferCB(double, BYTE* buffer, long length)
{
    if (!buffer)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_bytesPerSecond > 0) {
        const LONGLONG frames = length > 0 ? length / m_blockAlign : 0;
        if (frames > 0) {
            m_lastArrival = m_clock() - m_clockStart;
            const LONGLONG position = m_estimator.Place(m_lastArrival, frames) * m_blockAlign;
            Lay(buffer, position, frames * m_blockAlign);
            MoveToRing(kRingPartBytes);
            m_laidChanged.notify_all();
        }
    } else if (m_bKeeping && length > 0) {
        m_pQueueBuffer->Write(buffer, static_cast<int>(length));
    }
    return S_OK;
}
