#pragma once
// One packet in a fixed byte layout, exported and imported as raw bytes:
//   offset 0   8 bytes  total length of the packet, header included (little-endian)
//   offset 8  39 bytes  IPv4 address text, NUL-padded
//   offset 47  1 byte   packet type
//   offset 48 ...       records: an 8-byte little-endian length (counting itself) + payload
// Payload offsets count from packet offset 48. The block comes from virtual memory in
// whole allocation granules.
//
// Imported bytes are not trusted: the total length and the record lengths they carry may
// point anywhere, and no operation reads or writes outside the block because of them.

#include <windows.h>

#include "HobwickApi.h"

namespace nsFenwyComm {

class HOBWICK_API CHeaderBuffer {
public:
    static constexpr unsigned int kHeaderSize = 48;
    static constexpr unsigned int kAddressOffset = 8;
    static constexpr unsigned int kAddressSize = 39;
    static constexpr unsigned int kTypeOffset = 47;

    CHeaderBuffer();
    // A packet loaded from n raw bytes, as FromString does.
    CHeaderBuffer(unsigned char* bytes, int n);
    // Copies are independent: they get a block of their own with the packet's bytes.
    CHeaderBuffer(const CHeaderBuffer& other);
    CHeaderBuffer& operator=(const CHeaderBuffer& other);
    ~CHeaderBuffer();

    // Appends a record of n payload bytes, first making room for reserve more bytes.
    // Returns n, or 0 for null data or when the block cannot hold the record.
    unsigned long long Write(unsigned char* data, unsigned long long n,
                             unsigned long long reserve);
    // Copies n bytes from a payload offset; 0 when n is 0 or the range leaves the packet or
    // the block.
    unsigned long long Read(unsigned char* out, unsigned long long n,
                            unsigned long long offset);
    // Puts a record of n payload bytes at a payload offset (a record start) and moves the
    // bytes from there behind it. Returns n, or 0 when the offset is behind the packet or
    // the block cannot hold the record.
    unsigned long long Insert(unsigned char* data, unsigned long long n,
                              unsigned long long offset);
    // Removes the payload bytes from a payload offset, n of them or as many as the payload
    // holds there, copying them to out (when given), and shrinks the block to what it then
    // needs. Does nothing at all when offset + n passes the block's capacity (GetMemSize),
    // however few bytes the payload holds: n is not cut to the payload first. Always returns
    // false.
    bool Cut(unsigned char* out, unsigned long long n, unsigned long long offset);
    // Copies the packet from a packet offset to its end; returns the count (a size query
    // with a null out). A total length that points past the block counts as the block's end.
    unsigned long long ToString(unsigned char* out, unsigned long long offset);
    // Loads a packet from n raw bytes; returns n, or 0 for null bytes or when the block
    // cannot hold them (the packet held before is then kept).
    unsigned long long FromString(unsigned char* bytes, unsigned long long n);
    void ClearBuffer();

    // The total length as the header carries it (a value below 48 counts as 48). For imported
    // bytes it may be more than the block holds; compare it with the count imported.
    unsigned long long GetBufferLen();
    void UpdateBufferLen(unsigned long long length);
    unsigned long long GetMemSize();
    // Unchecked pointers to a payload offset and to a packet offset.
    unsigned char* GetBuffer(unsigned long long offset);
    unsigned char* getbuffer(unsigned long long offset);

    // Sets position to a payload offset; returns the packet offset, or 48 (position kept)
    // when the offset lies outside the block.
    int Seek(unsigned char*& position, int offset);
    void ResetPtr(unsigned char*& position);
    // Moves the write and read positions to the payload start. Following Writes replace the
    // records from the first on, one whole record each, whatever its size: the records behind
    // a replaced one move to follow the new one, and Writes past the last record append.
    void ResetPtr();

    void GetBufType(unsigned char& type);
    void SetBufType(unsigned char type);
    // Copies the address field when outLen is at least 16: at most 39 bytes, the last a NUL.
    void GetIpAddr(unsigned char* out, int outLen);
    void SetIpAddr(const unsigned char* text);
    bool IsMemValid();
    void Copy(CHeaderBuffer& other);

private:
    void Init();
    int seek(unsigned char*& position, int offset);
    unsigned long long write(unsigned char* data, unsigned long long n, unsigned long long x);
    unsigned long long Overwrite(unsigned char* data, unsigned long long n, unsigned long long x);
    unsigned long long read(unsigned char* out, unsigned long long n, unsigned long long p);
    unsigned long long insert(unsigned char* data, unsigned long long n,
                              unsigned long long p);
    unsigned long long ReAllocateBuffer(unsigned long long n);
    unsigned long long DeAllocateBuffer(unsigned long long n);

    unsigned long long BlockSizeFor(unsigned long long n) const;
    unsigned long long HeldLength();
    unsigned long long HeldFor(unsigned long long total) const;
    unsigned long long RecordSpan(unsigned long long at, unsigned long long held) const;
    unsigned long long Offset(const unsigned char* position) const;
    unsigned char* PositionAt(unsigned long long offset) const;
    bool ReplaceBlock(unsigned long long size, unsigned long long keep);
    bool MakeRoom(unsigned long long extra);
    void CopyFrom(const CHeaderBuffer& other);

    unsigned int m_prefixSize;
    unsigned long long m_capacity;
    unsigned long long m_knownLength;
    unsigned char* m_block;
    unsigned char* m_writePos;
    unsigned char* m_readPos;
    CRITICAL_SECTION m_lock;
    unsigned int m_granule;
};

} // namespace nsFenwyComm
