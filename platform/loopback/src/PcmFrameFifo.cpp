/*
 * Keeps the frames in a ring of interleaved shorts, where the oldest sits at m_head and the next
 * free place is m_count frames further, modulo the capacity. Both kinds of write first settle what
 * the reader's silence stood for, in m_leading and m_skipping, and Append copies the rest. The
 * public methods take m_lock; SkipPassed and Append rely on their caller holding it.
 */
#include "PcmFrameFifo.h"

#include <algorithm>
#include <cstring>

PcmFrameFifo::PcmFrameFifo(size_t capacityFrames)
    : m_values(capacityFrames * 2), m_capacity(capacityFrames)
{
}

void PcmFrameFifo::Write(const short* values, size_t frames)
{
    CAutoLock lock(&m_lock);
    // Sound ends the lead: what no gap silence has used up is forgotten, so no sound is dropped
    // for it.
    m_leading = 0;
    const size_t skipped = SkipPassed(frames);
    m_overdue += skipped;
    Append(values + skipped * 2, frames - skipped);
}

void PcmFrameFifo::WriteSilence(size_t frames)
{
    CAutoLock lock(&m_lock);
    // With 300 frames leading and 100 to skip, 1000 frames of silence lose 300, then 100, and 600
    // are appended.
    const size_t led = static_cast<size_t>(std::min<unsigned long long>(m_leading, frames));
    m_leading -= led;
    frames -= led;
    // Silence longer than the FIFO holds would only push itself out.
    frames = std::min(frames - SkipPassed(frames), m_capacity);
    const std::vector<short> silence(frames * 2, 0);
    Append(silence.data(), frames);
}

void PcmFrameFifo::SkipUnwritten(size_t frames)
{
    CAutoLock lock(&m_lock);
    m_skipping += frames;
}

void PcmFrameFifo::LeadWithSilence(size_t frames)
{
    CAutoLock lock(&m_lock);
    m_leading += frames;
}

size_t PcmFrameFifo::SkipPassed(size_t frames)
{
    const size_t skipped = static_cast<size_t>(std::min<unsigned long long>(m_skipping, frames));
    m_skipping -= skipped;
    return skipped;
}

void PcmFrameFifo::Append(const short* values, size_t frames)
{
    // Cutting an oversized block to its newest frames first keeps overflow within m_count, so the
    // subtraction below cannot wrap.
    if (frames > m_capacity) {
        m_dropped += frames - m_capacity;
        values += (frames - m_capacity) * 2;
        frames = m_capacity;
    }
    // With capacity 10, 8 frames held and 5 coming, overflow is 3: the head moves on by 3 and the
    // ring ends full.
    const size_t overflow = m_count + frames > m_capacity ? m_count + frames - m_capacity : 0;
    m_head = (m_head + overflow) % m_capacity;
    m_count -= overflow;
    m_dropped += overflow;

    size_t tail = (m_head + m_count) % m_capacity;
    size_t left = frames;
    while (left > 0) {
        const size_t run = std::min(left, m_capacity - tail);
        std::memcpy(&m_values[tail * 2], values, run * 2 * sizeof(short));
        values += run * 2;
        left -= run;
        tail = (tail + run) % m_capacity;
    }
    m_count += frames;
}

size_t PcmFrameFifo::Read(short* values, size_t frames)
{
    CAutoLock lock(&m_lock);
    const size_t taken = std::min(frames, m_count);
    size_t left = taken;
    while (left > 0) {
        const size_t run = std::min(left, m_capacity - m_head);
        std::memcpy(values, &m_values[m_head * 2], run * 2 * sizeof(short));
        values += run * 2;
        left -= run;
        m_head = (m_head + run) % m_capacity;
    }
    m_count -= taken;
    return taken;
}

void PcmFrameFifo::Clear()
{
    CAutoLock lock(&m_lock);
    m_head = 0;
    m_count = 0;
    // Frames still owed to earlier silence must not be taken from what is written next.
    m_skipping = 0;
    m_leading = 0;
}

void PcmFrameFifo::Reset(size_t capacityFrames)
{
    CAutoLock lock(&m_lock);
    m_values.assign(capacityFrames * 2, 0);
    m_capacity = capacityFrames;
    m_head = 0;
    m_count = 0;
    m_skipping = 0;
    m_leading = 0;
}

size_t PcmFrameFifo::Frames()
{
    CAutoLock lock(&m_lock);
    return m_count;
}

unsigned long long PcmFrameFifo::DroppedFrames()
{
    CAutoLock lock(&m_lock);
    return m_dropped;
}

unsigned long long PcmFrameFifo::OverdueFrames()
{
    CAutoLock lock(&m_lock);
    return m_overdue;
}
