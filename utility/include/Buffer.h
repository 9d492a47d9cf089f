#pragma once
// A growable byte queue in one block of virtual memory, sized in steps of 1024 bytes.
// The data always start at the block start; Write, Insert and Read are serialised by the
// buffer's own critical section, the other operations take no lock.

#include <windows.h>

#include "HobwickApi.h"

namespace nsComm {

class HOBWICK_API CBuffer {
public:
    CBuffer();
    explicit CBuffer(CBuffer* other);
    ~CBuffer();

    // A member-wise copy would share the block; copies go through Copy or operator=.
    CBuffer(const CBuffer&) = delete;
    CBuffer& operator=(const CBuffer& other);

    // Appends n bytes; returns n, or 0 when the block cannot hold them.
    int Write(unsigned char* data, unsigned int n);
    // Puts n bytes in front of the data; returns n, or 0 when the block cannot hold them.
    int Insert(unsigned char* data, unsigned int n);
    // Copies up to n bytes from the front, removing them when remove is not 0. Returns the
    // count copied; 0 at once when n is above the capacity.
    unsigned int Read(unsigned char* out, unsigned int n, int remove);
    // Removes up to n bytes from the front; 0 when n is above the capacity.
    unsigned int Delete(unsigned int n);
    // Searches the data as text from start for the NUL-terminated pattern. Returns the
    // offset behind the first match, 0 when there is none, -1 when start is behind the data.
    int Scan(unsigned char* pattern, unsigned int start);
    void Copy(CBuffer& other);
    void ClearBuffer();
    // Block start + position, unchecked; valid until the next operation that can replace
    // the block (Write, Insert, Copy, ClearBuffer, Read, Delete).
    unsigned char* GetBuffer(unsigned int position);
    unsigned int GetBufferLen();

protected:
    unsigned int GetMemSize();
    unsigned int ReAllocateBuffer(unsigned int n);
    unsigned int DeAllocateBuffer(unsigned int n);

private:
    unsigned int DataLength() const;
    bool ReplaceBlock(unsigned int size);
    bool GrowFor(unsigned int n);
    void CopyFrom(const CBuffer& other);

    unsigned char* m_base;
    unsigned char* m_end;
    unsigned int m_capacity;
    CRITICAL_SECTION m_lock;
};

} // namespace nsComm
