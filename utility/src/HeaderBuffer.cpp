#include "HeaderBuffer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>

#include "ScopedNsLock.h"

namespace nsFenwyComm {

namespace {

const unsigned long long kMaxCount = ~0ULL;
const unsigned long long kHeader = CHeaderBuffer::kHeaderSize;
const unsigned long long kPrefix = 8;

void StoreLength(unsigned char* at, unsigned long long value)
{
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

unsigned long long LoadLength(const unsigned char* at)
{
    unsigned long long value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | at[i];
    return value;
}

} // namespace

void CHeaderBuffer::Init()
{
    m_prefixSize = 8;
    m_capacity = 0;
    m_knownLength = 0;
    m_block = nullptr;
    m_writePos = nullptr;
    m_readPos = nullptr;
    InitializeCriticalSection(&m_lock);
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    m_granule = info.dwAllocationGranularity;
}

CHeaderBuffer::CHeaderBuffer()
{
    Init();
    ReAllocateBuffer(m_granule);
    UpdateBufferLen(kHeader);
    ResetPtr();
}

// Appending after this constructor goes behind the loaded bytes, as after FromString; a
// write position at the payload start would overwrite the first record while the length
// still grew.
CHeaderBuffer::CHeaderBuffer(unsigned char* bytes, int n)
{
    Init();
    ReAllocateBuffer(std::max<unsigned long long>(n > 0 ? n : 0, kHeader));
    UpdateBufferLen(kHeader);
    ResetPtr();
    if (bytes && n >= 0)
        FromString(bytes, static_cast<unsigned long long>(n));
}

CHeaderBuffer::CHeaderBuffer(const CHeaderBuffer& other)
{
    Init();
    CopyFrom(other);
    if (!m_block) {
        ReAllocateBuffer(m_granule);
        UpdateBufferLen(kHeader);
        ResetPtr();
    }
}

CHeaderBuffer& CHeaderBuffer::operator=(const CHeaderBuffer& other)
{
    if (&other != this)
        CopyFrom(other);
    return *this;
}

CHeaderBuffer::~CHeaderBuffer()
{
    if (m_block)
        VirtualFree(m_block, 0, MEM_RELEASE);
    DeleteCriticalSection(&m_lock);
}

void CHeaderBuffer::Copy(CHeaderBuffer& other)
{
    if (&other != this)
        CopyFrom(other);
}

// A block of the other's size with the other's packet bytes; positions keep their offsets.
// When the system refuses the memory this packet stays as it was.
void CHeaderBuffer::CopyFrom(const CHeaderBuffer& other)
{
    if (!other.m_block)
        return;
    auto* block = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, other.m_capacity, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!block)
        return;
    const unsigned long long held =
        std::min(std::max(LoadLength(other.m_block), kHeader), other.m_capacity);
    memcpy(block, other.m_block, held);

    nsHelper::CScopedNsLock hold(&m_lock);
    if (m_block)
        VirtualFree(m_block, 0, MEM_RELEASE);
    m_block = block;
    m_capacity = other.m_capacity;
    m_knownLength = other.m_knownLength;
    m_writePos = PositionAt(static_cast<unsigned long long>(other.m_writePos - other.m_block));
    m_readPos = PositionAt(static_cast<unsigned long long>(other.m_readPos - other.m_block));
}

unsigned long long CHeaderBuffer::BlockSizeFor(unsigned long long n) const
{
    return (n + m_granule - 1) / m_granule * m_granule;
}

// The bytes of the packet that the block really holds: the total length, but never more
// than the block.
unsigned long long CHeaderBuffer::HeldLength()
{
    return HeldFor(GetBufferLen());
}

unsigned long long CHeaderBuffer::HeldFor(unsigned long long total) const
{
    return m_block ? std::min(total, m_capacity) : 0;
}

unsigned long long CHeaderBuffer::Offset(const unsigned char* position) const
{
    return position && m_block ? static_cast<unsigned long long>(position - m_block) : 0;
}

unsigned char* CHeaderBuffer::PositionAt(unsigned long long offset) const
{
    return m_block ? m_block + std::min(offset, m_capacity) : nullptr;
}

// Moves the first keep bytes into a fresh block of size bytes; the read position keeps its
// offset as far as the new block reaches. The caller places the write position.
bool CHeaderBuffer::ReplaceBlock(unsigned long long size, unsigned long long keep)
{
    // Beyond what a SIZE_T holds (4 GB on 32-bit) the request would reach the system cut short.
    if (size > std::numeric_limits<SIZE_T>::max())
        return false;
    auto* block = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!block)
        return false;
    keep = std::min({keep, m_capacity, size});
    const unsigned long long readOffset = std::min(Offset(m_readPos), size);
    if (m_block) {
        memcpy(block, m_block, keep);
        VirtualFree(m_block, 0, MEM_RELEASE);
    }
    m_block = block;
    m_capacity = size;
    m_readPos = block + readOffset;
    return true;
}

unsigned long long CHeaderBuffer::ReAllocateBuffer(unsigned long long n)
{
    if (n > kMaxCount - m_granule)
        return 0;
    const unsigned long long size = BlockSizeFor(n);
    if (size <= m_capacity)
        return size;
    nsHelper::CScopedNsLock hold(&m_lock);
    const unsigned long long keep = HeldLength();
    if (!ReplaceBlock(size, keep))
        return 0;
    m_writePos = PositionAt(std::max(keep, kHeader));
    return m_capacity;
}

unsigned long long CHeaderBuffer::DeAllocateBuffer(unsigned long long n)
{
    if (n > kMaxCount - m_granule)
        return 0;
    unsigned long long size = BlockSizeFor(n);
    if (size > m_capacity)
        return 0;
    size = std::max<unsigned long long>(size, m_granule);
    nsHelper::CScopedNsLock hold(&m_lock);
    const unsigned long long keep = std::min(HeldLength(), n);
    if (!ReplaceBlock(size, keep))
        return 0;
    m_writePos = PositionAt(std::max(keep, kHeader));
    return m_capacity;
}

// Grows the block until extra bytes fit behind the write position. Growing moves the write
// position behind the packet, so the room is measured once more after a growth.
bool CHeaderBuffer::MakeRoom(unsigned long long extra)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const unsigned long long at = Offset(m_writePos);
        if (extra > kMaxCount - at)
            return false;
        if (m_block && at + extra <= m_capacity)
            return true;
        if (ReAllocateBuffer(at + extra) == 0)
            return false;
    }
    return m_block && Offset(m_writePos) + extra <= m_capacity;
}

unsigned long long CHeaderBuffer::Write(unsigned char* data, unsigned long long n,
                                        unsigned long long reserve)
{
    if (reserve > kMaxCount - kPrefix)
        return 0;
    return write(data, n, reserve + kPrefix);
}

// The reserve only makes room: the write position always moves behind the new record.
// A write position inside the packet (after ResetPtr) replaces the record there.
unsigned long long CHeaderBuffer::write(unsigned char* data, unsigned long long n,
                                        unsigned long long x)
{
    if (!data || n > kMaxCount - x)
        return 0;
    if (m_block && Offset(m_writePos) < HeldLength())
        return Overwrite(data, n, x);
    const unsigned long long total = GetBufferLen();
    if (!MakeRoom(n + x))
        return 0;
    {
        nsHelper::CScopedNsLock hold(&m_lock);
        StoreLength(m_writePos, n + kPrefix);
        memcpy(m_writePos + kPrefix, data, n);
        m_writePos += n + kPrefix;
    }
    UpdateBufferLen(std::max(total, Offset(m_writePos)));
    return n;
}

// Replaces the whole record at the write position and moves the records behind it to follow
// the new one: writing only over its bytes would leave the next record's start inside the old
// bytes whenever the sizes differ.
unsigned long long CHeaderBuffer::Overwrite(unsigned char* data, unsigned long long n,
                                            unsigned long long x)
{
    const unsigned long long held = HeldLength();
    const unsigned long long at = Offset(m_writePos);
    const unsigned long long replaced = RecordSpan(at, held);
    const unsigned long long tail = held - at - replaced;
    if (n + x > kMaxCount - held)
        return 0;
    const unsigned long long total = held - replaced + n + kPrefix;
    // Growing puts the write position behind the packet; the record still goes at its place.
    ReAllocateBuffer(held - replaced + n + x);
    m_writePos = PositionAt(at);
    if (!m_block || held - replaced + n + x > m_capacity)
        return 0;
    {
        nsHelper::CScopedNsLock hold(&m_lock);
        unsigned char* record = m_block + at;
        memmove(record + n + kPrefix, record + replaced, tail);
        StoreLength(record, n + kPrefix);
        memcpy(record + kPrefix, data, n);
        m_writePos = record + n + kPrefix;
    }
    UpdateBufferLen(total);
    return n;
}

// The bytes of the record at packet offset at: its length, when a record there can have it;
// otherwise the rest of the packet, which then holds no record that could be read.
unsigned long long CHeaderBuffer::RecordSpan(unsigned long long at, unsigned long long held) const
{
    if (held - at >= kPrefix) {
        const unsigned long long length = LoadLength(m_block + at);
        if (length >= kPrefix && length <= held - at)
            return length;
    }
    return held - at;
}

unsigned long long CHeaderBuffer::Read(unsigned char* out, unsigned long long n,
                                       unsigned long long offset)
{
    if (n == 0 || offset > kMaxCount - kHeader)
        return 0;
    return read(out, n, offset + kHeader);
}

unsigned long long CHeaderBuffer::read(unsigned char* out, unsigned long long n,
                                       unsigned long long p)
{
    nsHelper::CScopedNsLock hold(&m_lock);
    if (!out || !m_block)
        return 0;
    // Bytes behind the packet's end may still hold an earlier packet: the whole range must
    // lie within the packet as well as within the block.
    const unsigned long long total = GetBufferLen();
    if (p > total || n > total - p || p > m_capacity || n > m_capacity - p)
        return 0;
    memcpy(out, m_block + p, n);
    m_readPos = m_block + p + n;
    return n;
}

unsigned long long CHeaderBuffer::Insert(unsigned char* data, unsigned long long n,
                                         unsigned long long offset)
{
    if (offset > kMaxCount - kHeader)
        return 0;
    return insert(data, n, offset + kHeader);
}

// Opens a gap of one record at packet offset p and fills it; the bytes from p on, and
// positions that pointed at them, move behind the new record.
unsigned long long CHeaderBuffer::insert(unsigned char* data, unsigned long long n,
                                         unsigned long long p)
{
    if (!data || !m_block || n > kMaxCount - kPrefix)
        return 0;
    const unsigned long long record = n + kPrefix;
    const unsigned long long held = HeldLength();
    if (p < kHeader || p > held || record > kMaxCount - held)
        return 0;

    unsigned long long writeOffset = Offset(m_writePos);
    unsigned long long readOffset = Offset(m_readPos);
    ReAllocateBuffer(held + record);
    if (held + record > m_capacity)
        return 0;

    nsHelper::CScopedNsLock hold(&m_lock);
    memmove(m_block + p + record, m_block + p, held - p);
    StoreLength(m_block + p, record);
    memcpy(m_block + p + kPrefix, data, n);
    if (writeOffset >= p)
        writeOffset += record;
    if (readOffset >= p)
        readOffset += record;
    m_writePos = PositionAt(writeOffset);
    m_readPos = PositionAt(readOffset);
    UpdateBufferLen(held + record);
    return n;
}

bool CHeaderBuffer::Cut(unsigned char* out, unsigned long long n, unsigned long long offset)
{
    if (!m_block || offset > m_capacity || n > m_capacity - offset)
        return false;
    const unsigned long long held = HeldLength();
    const unsigned long long payload = held - kHeader;
    offset = std::min(offset, payload);
    n = std::min(n, payload - offset);

    unsigned char* at = m_block + kHeader + offset;
    if (out && n)
        memcpy(out, at, n);
    memmove(at, at + n, payload - offset - n);

    UpdateBufferLen(held - n);
    DeAllocateBuffer(held - n);
    return false;
}

unsigned long long CHeaderBuffer::ToString(unsigned char* out, unsigned long long offset)
{
    const unsigned long long end = HeldLength();
    const unsigned long long count = offset > end ? 0 : end - offset;
    if (out && count) {
        nsHelper::CScopedNsLock hold(&m_lock);
        memcpy(out, m_block + offset, count);
    }
    return count;
}

unsigned long long CHeaderBuffer::FromString(unsigned char* bytes, unsigned long long n)
{
    if (!bytes)
        return 0;
    ReAllocateBuffer(n);
    if (!m_block || n > m_capacity)
        return 0;

    nsHelper::CScopedNsLock hold(&m_lock);
    UpdateBufferLen(n);
    memcpy(m_block, bytes, n);
    // Bytes that the packet claims but the input did not carry read as zero, not as what an
    // earlier packet left in the block; a packet shorter than the header gets an empty rest
    // of the header.
    const unsigned long long loaded = std::max(n, kHeader);
    if (n < loaded)
        memset(m_block + n, 0, loaded - n);
    const unsigned long long claimed = std::min(LoadLength(m_block), m_capacity);
    if (claimed > loaded)
        memset(m_block + loaded, 0, claimed - loaded);
    m_writePos = PositionAt(loaded);
    m_readPos = PositionAt(kHeader);
    return n;
}

void CHeaderBuffer::ClearBuffer()
{
    if (m_block)
        DeAllocateBuffer(m_granule);
    else
        ReAllocateBuffer(m_granule);
    if (!m_block)
        return;
    memset(m_block, 0, m_capacity);
    UpdateBufferLen(kHeader);
    ResetPtr();
}

// A total length below the header's own size counts as the header: the answer must not
// depend on what was asked before, or a size query and the copy that follows it would
// disagree about the caller's buffer.
unsigned long long CHeaderBuffer::GetBufferLen()
{
    m_knownLength = m_block ? std::max(LoadLength(m_block), kHeader) : 0;
    return m_knownLength;
}

void CHeaderBuffer::UpdateBufferLen(unsigned long long length)
{
    nsHelper::CScopedNsLock hold(&m_lock);
    m_knownLength = length;
    if (m_block)
        StoreLength(m_block, length);
}

unsigned long long CHeaderBuffer::GetMemSize()
{
    return m_capacity;
}

unsigned char* CHeaderBuffer::GetBuffer(unsigned long long offset)
{
    return m_block ? m_block + kHeader + offset : nullptr;
}

unsigned char* CHeaderBuffer::getbuffer(unsigned long long offset)
{
    return m_block ? m_block + offset : nullptr;
}

int CHeaderBuffer::Seek(unsigned char*& position, int offset)
{
    if (offset > INT_MAX - static_cast<int>(kHeader))
        return static_cast<int>(kHeader);
    const int packetOffset = offset + static_cast<int>(kHeader);
    const int result = seek(position, packetOffset);
    // seek's 0 is both the block start and a refusal; only the second is reported as 48.
    return result == 0 && packetOffset != 0 ? static_cast<int>(kHeader) : result;
}

// Offsets before the block start count as failures as well as those behind its end.
int CHeaderBuffer::seek(unsigned char*& position, int offset)
{
    if (!m_block || offset < 0 || static_cast<unsigned long long>(offset) > m_capacity)
        return 0;
    position = m_block + offset;
    return offset;
}

void CHeaderBuffer::ResetPtr(unsigned char*& position)
{
    if (m_block && m_capacity >= kHeader)
        position = m_block + kHeader;
}

void CHeaderBuffer::ResetPtr()
{
    ResetPtr(m_writePos);
    ResetPtr(m_readPos);
}

void CHeaderBuffer::GetBufType(unsigned char& type)
{
    if (m_block)
        type = m_block[kTypeOffset];
}

void CHeaderBuffer::SetBufType(unsigned char type)
{
    if (m_block)
        m_block[kTypeOffset] = type;
}

void CHeaderBuffer::GetIpAddr(unsigned char* out, int outLen)
{
    if (!out || outLen < 16 || !m_block)
        return;
    // The field need not hold a NUL where out ends: the copy always ends with one.
    const int copied = std::min<int>(outLen, kAddressSize);
    memcpy(out, m_block + kAddressOffset, static_cast<size_t>(copied) - 1);
    out[copied - 1] = 0;
}

void CHeaderBuffer::SetIpAddr(const unsigned char* text)
{
    if (!text || !m_block)
        return;
    unsigned char* field = m_block + kAddressOffset;
    memset(field, 0, kAddressSize);
    memcpy(field, text, strnlen(reinterpret_cast<const char*>(text), kAddressSize));
}

bool CHeaderBuffer::IsMemValid()
{
    return m_block && m_block[kAddressOffset + kAddressSize - 1] == 0 &&
           m_block[kAddressOffset] != 0;
}

} // namespace nsFenwyComm
