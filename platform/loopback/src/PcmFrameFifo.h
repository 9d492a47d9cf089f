#pragma once
// A bounded first-in-first-out store of 16-bit stereo frames between the capture thread,
// which writes what the endpoint gives, and the delivery thread, which takes a buffer's worth
// on its own clock. When the writer gets ahead, the oldest frames make room for the newest,
// so the delay between the two never grows past the capacity.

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
    // Moves up to `frames` of the oldest frames into values; returns how many it moved.
    size_t Read(short* values, size_t frames);
    void Clear();
    // Empties it and gives it a new capacity (at least one frame); only while nobody else
    // uses it.
    void Reset(size_t capacityFrames);
    size_t Frames();
    // Frames dropped to make room since construction.
    unsigned long long DroppedFrames();

private:
    CCritSec m_lock;
    std::vector<short> m_values; // a ring of capacity frames
    size_t m_capacity;
    size_t m_head = 0;  // the oldest frame
    size_t m_count = 0;
    unsigned long long m_dropped = 0;
};
