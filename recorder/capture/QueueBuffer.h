#pragma once
// The PCM ring buffer between the Sample Grabber's streaming thread (the writer) and the
// encoder pump (the reader). The writer never waits for the reader: when a block does not
// fit, the ring grows, up to its bound; only at the bound are the oldest bytes dropped, and
// counted. So a reader held up for seconds (a disk spinning up, a network folder, a virus
// scanner) loses nothing.

#include <windows.h>

class CQueueBuffer {
public:
    // Twelve seconds of 44.1 kHz 16-bit stereo: room for a reader held up for ten.
    static const int kDefaultMostBytes = 12 * 176400;

    // Starts with size bytes of storage, which grows up to mostBytes (never below size).
    explicit CQueueBuffer(int size, int mostBytes = kDefaultMostBytes);
    virtual ~CQueueBuffer();
    CQueueBuffer(const CQueueBuffer&) = delete;
    CQueueBuffer& operator=(const CQueueBuffer&) = delete;

    // Copies up to count of the oldest bytes out and returns how many; 0 when empty.
    int Read(BYTE* destination, int count);
    // Copies count bytes in, growing the storage when they do not fit and dropping the oldest
    // bytes that still do not, and sends a trace line with the new fill level to the debugger.
    void Write(const BYTE* source, int count);
    // The bytes dropped so far because the ring was at its bound.
    long long DroppedBytes() const;

private:
    int FilledLocked() const;
    // Makes room for count more bytes, up to the bound; the ring as it was when the storage
    // cannot grow.
    void GrowLocked(int count);
    void CopyIn(const BYTE* source, int count);
    void CopyOut(BYTE* destination, int count);
    static void Trace(int filled, int size, int written);

    mutable CRITICAL_SECTION m_csRing;
    BYTE* m_pStorage;
    int m_nSize;
    int m_nMostSize;
    long long m_dropped;
    int m_nRead;
    int m_nWrite;
    bool m_bEmpty;
};
