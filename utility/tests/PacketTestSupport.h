#pragma once
// Builds packets byte by byte, independently of the class under test.

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace packettest {

using Bytes = std::vector<unsigned char>;

inline void PutLength(Bytes& bytes, size_t at, unsigned long long value)
{
    for (int i = 0; i < 8; ++i)
        bytes.at(at + i) = static_cast<unsigned char>(value >> (8 * i));
}

inline unsigned long long LengthAt(const unsigned char* at)
{
    unsigned long long value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | at[i];
    return value;
}

// A 48-byte header with the total length, the address text and the type, then the records.
inline Bytes MakePacket(const std::string& address, unsigned char type,
                        const std::vector<std::string>& records)
{
    Bytes bytes(48, 0);
    memcpy(bytes.data() + 8, address.data(), std::min<size_t>(address.size(), 39));
    bytes[47] = type;
    for (const std::string& record : records) {
        const size_t at = bytes.size();
        bytes.resize(at + 8 + record.size());
        PutLength(bytes, at, record.size() + 8);
        memcpy(bytes.data() + at + 8, record.data(), record.size());
    }
    PutLength(bytes, 0, bytes.size());
    return bytes;
}

inline unsigned long long Granule()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwAllocationGranularity;
}

} // namespace packettest
