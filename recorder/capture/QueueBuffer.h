#pragma once
// The PCM ring buffer between the Sample Grabber's streaming thread (the writer) and the
// encoder pump (the reader). The writer never waits for the reader: when a block does not
// fit, the oldest bytes are dropped.

#include <windows.h>

class CQueueBuffer {
public:
    explicit CQueueBuffer(int size);
    virtual ~CQueueBuffer();
    CQueueBuffer(const CQueueBuffer&) = delete;
    CQueueBuffer& operator=(const CQueueBuffer&) = delete;

    // Copies up to count of the oldest bytes out and returns how many; 0 when empty.
    int Read(BYTE* destination, int count);
    // Copies count bytes in, dropping the oldest bytes that do not fit, and sends a trace
    // line with the new fill level to the debugger.
    void Write(const BYTE* source, int count);

private:
    int FilledLocked() const;
    void CopyIn(const BYTE* source, int count);
    void CopyOut(BYTE* destination, int count);
    void Trace(int filled, int written) const;

    CRITICAL_SECTION m_csRing;
    BYTE* m_pStorage;
    int m_nSize;
    int m_nRead;
    int m_nWrite;
    bool m_bEmpty;
};
