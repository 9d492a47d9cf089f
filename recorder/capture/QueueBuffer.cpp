/*
 * Keeps bytes in a circular array shared by a writing and a reading thread, with the positions
 * used under a critical section. Write grows the array or, failing that, moves the read position
 * past the oldest bytes, then copies in at the write position; Read copies out from the read
 * position and advances it. Equal positions mean either empty or full, and m_bEmpty tells which.
 * The methods named Locked and the two copy helpers expect the lock to be held already.
 */
#include "QueueBuffer.h"

#include <cstring>
#include <cwchar>
#include <new>

namespace {

// Held only for a copy of at most one buffer, so a short spin beats going to sleep.
const DWORD kSpinCount = 2000;

class RingLock {
public:
    explicit RingLock(CRITICAL_SECTION& section) : m_section(section) { EnterCriticalSection(&m_section); }
    ~RingLock() { LeaveCriticalSection(&m_section); }
    RingLock(const RingLock&) = delete;
    RingLock& operator=(const RingLock&) = delete;

private:
    CRITICAL_SECTION& m_section;
};

} // namespace

// A size of zero or less, or a failed allocation, leaves a ring of size 0, on which Write does
// nothing.
CQueueBuffer::CQueueBuffer(int size, int mostBytes)
    : m_pStorage(size > 0 ? new (std::nothrow) BYTE[size] : nullptr),
      m_nSize(m_pStorage ? size : 0),
      m_nMostSize(mostBytes > m_nSize ? mostBytes : m_nSize),
      m_dropped(0),
      m_nRead(0),
      m_nWrite(0),
      m_bEmpty(true)
{
    InitializeCriticalSectionAndSpinCount(&m_csRing, kSpinCount);
}

CQueueBuffer::~CQueueBuffer()
{
    delete[] m_pStorage;
    DeleteCriticalSection(&m_csRing);
}

int CQueueBuffer::FilledLocked() const
{
    if (m_nWrite == m_nRead)
        return m_bEmpty ? 0 : m_nSize;
    // Adding the size keeps the difference positive after a wrap: with size 8, read 6 and write 2
    // it is (2 - 6 + 8) % 8 = 4.
    return (m_nWrite - m_nRead + m_nSize) % m_nSize;
}

void CQueueBuffer::Write(const BYTE* source, int count)
{
    // Nothing to add; marking the ring non-empty here would make equal positions read as full.
    if (!source || count <= 0 || m_nSize == 0)
        return;

    int filled = 0;
    int size = 0;
    {
        RingLock lock(m_csRing);
        if (m_nSize - FilledLocked() < count)
            GrowLocked(count);
        // The block is larger than the whole ring even after growing: only its newest m_nSize
        // bytes are kept.
        if (count > m_nSize) {
            m_dropped += count - m_nSize;
            source += count - m_nSize;
            count = m_nSize;
        }
        const int freeBytes = m_nSize - FilledLocked();
        if (freeBytes < count) {
            m_nRead = (m_nRead + (count - freeBytes)) % m_nSize;
            m_dropped += count - freeBytes;
        }
        CopyIn(source, count);
        m_nWrite = (m_nWrite + count) % m_nSize;
        m_bEmpty = false;
        filled = freeBytes < count ? m_nSize : m_nSize - freeBytes + count;
        size = m_nSize;
    }
    // Sent once the reader may go on: with a debugger attached, OutputDebugStringW waits for
    // the debugger, and the encoder pump must not wait with it.
    Trace(filled, size, count);
}

void CQueueBuffer::GrowLocked(int count)
{
    const int filled = FilledLocked();
    const long long needed = static_cast<long long>(filled) + count;
    long long grown = m_nSize;
    // Doubles until the size exceeds needed: size 100 with 80 filled and 30 to add needs 110 and
    // becomes 200. A size of 0 would loop for good here, which Write rules out by returning early.
    while (grown < m_nMostSize && grown <= needed)
        grown *= 2;
    if (grown > m_nMostSize)
        grown = m_nMostSize;
    if (grown <= m_nSize)
        return;
    // Rare (only while the reader is held up) and bounded, so the streaming thread may allocate.
    BYTE* storage = new (std::nothrow) BYTE[static_cast<size_t>(grown)];
    if (!storage)
        return;
    // Copies by the old storage, size and read position, so these change only afterwards; the
    // bytes then start at 0.
    CopyOut(storage, filled);
    delete[] m_pStorage;
    m_pStorage = storage;
    m_nSize = static_cast<int>(grown);
    m_nRead = 0;
    m_nWrite = filled % m_nSize;
    m_bEmpty = filled == 0;
}

long long CQueueBuffer::DroppedBytes() const
{
    RingLock lock(m_csRing);
    return m_dropped;
}

int CQueueBuffer::Read(BYTE* destination, int count)
{
    if (!destination || count <= 0)
        return 0;

    RingLock lock(m_csRing);
    const int filled = FilledLocked();
    if (filled == 0)
        return 0;
    if (count > filled)
        count = filled;
    CopyOut(destination, count);
    m_nRead = (m_nRead + count) % m_nSize;
    if (m_nRead == m_nWrite)
        m_bEmpty = true;
    return count;
}

void CQueueBuffer::CopyIn(const BYTE* source, int count)
{
    // The part up to the array's end goes first and the rest wraps to its start: at write position
    // 6 of 8, 5 bytes split into 2 and 3.
    const int first = count < m_nSize - m_nWrite ? count : m_nSize - m_nWrite;
    memcpy(m_pStorage + m_nWrite, source, static_cast<size_t>(first));
    memcpy(m_pStorage, source + first, static_cast<size_t>(count - first));
}

void CQueueBuffer::CopyOut(BYTE* destination, int count)
{
    const int first = count < m_nSize - m_nRead ? count : m_nSize - m_nRead;
    memcpy(destination, m_pStorage + m_nRead, static_cast<size_t>(first));
    memcpy(destination + first, m_pStorage, static_cast<size_t>(count - first));
}

void CQueueBuffer::Trace(int filled, int size, int written)
{
    wchar_t line[128];
    _snwprintf(line, sizeof(line) / sizeof(line[0]), L"After Write Filled Size=%d Free Size=%d Buffer Len=%d Write=%d\n",
               filled, size - filled, size, written);
    line[sizeof(line) / sizeof(line[0]) - 1] = L'\0';
    OutputDebugStringW(line);
}
