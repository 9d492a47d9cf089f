#pragma once
// A bounded first-in-first-out store of 16-bit stereo frames between the capture thread,
// which writes what the endpoint gives, and the delivery thread, which takes a buffer's worth
// on its own clock. When the writer gets ahead, the oldest frames make room for the newest,
// so the delay between the two never grows past the capacity. Both sides keep one timeline:
// where the reader ran dry and gave silence instead, the frames that come later for that
// time are dropped as they come, so a late frame is never both stood for by silence and
// delivered after it.

#include <windows.h>

#include <vector>

#include "CritSec.h"

class PcmFrameFifo {
public:
    // capacityFrames is at least 1.
    explicit PcmFrameFifo(size_t capacityFrames);
    PcmFrameFifo(const PcmFrameFifo&) = delete;
    PcmFrameFifo& operator=(const PcmFrameFifo&) = delete;

    // Appends frames (two values each), dropping the oldest ones that no longer fit.
    void Write(const short* values, size_t frames);
    // Appends frames of silence: a gap in what the endpoint gave.
    void WriteSilence(size_t frames);
    // The reader gave silence for `frames` that have not come yet: as many frames written
    // from now on are dropped, their time having passed.
    void SkipUnwritten(size_t frames);
    // The reader gave `frames` of silence before the stream's first frame: silence written
    // for a gap at the start stands for them first, and the first frames written follow
    // them, none dropped.
    void LeadWithSilence(size_t frames);
    // Moves up to `frames` of the oldest frames into values; returns how many it moved.
    size_t Read(short* values, size_t frames);
    void Clear();
    // Empties it and gives it a new capacity (at least one frame); only while nobody else
    // uses it.
    void Reset(size_t capacityFrames);
    size_t Frames();
    // Frames dropped to make room since construction.
    unsigned long long DroppedFrames();
    // Captured frames dropped since construction because silence had stood for them.
    unsigned long long OverdueFrames();

private:
    // Drops what silence stood for from the front of what comes; how many frames it drops.
    size_t SkipPassed(size_t frames);
    void Append(const short* values, size_t frames);

    CCritSec m_lock;
    std::vector<short> m_values; // a ring of capacity frames
    size_t m_capacity;
    size_t m_head = 0;  // the oldest frame
    size_t m_count = 0;
    unsigned long long m_dropped = 0;
    unsigned long long m_skipping = 0; // frames still to drop as they come
    unsigned long long m_leading = 0;  // silence given before the first frame
    unsigned long long m_overdue = 0;
};
