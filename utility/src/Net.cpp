/*
 * Answers IPv4 questions through Winsock and reports addresses as dotted text. InitSocketEnv must
 * succeed before the lookups that ask Winsock for a name or peer, and each success needs one
 * ClearSocketEnv. The object's assignment copies nothing.
 */
#include "Net.h"

#include <algorithm>
#include <cstring>

namespace nsPlimsk {

namespace {
constexpr int kHostNameBuffer = 255;
constexpr int kMinAddressBuffer = 16;
} // namespace

CNet::CNet() = default;

CNet::~CNet() = default;

CNet& CNet::operator=(const CNet&)
{
    return *this;
}

bool CNet::InitSocketEnv()
{
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

void CNet::ClearSocketEnv()
{
    WSACleanup();
}

bool CNet::MemFormatValid(const unsigned char* text)
{
    if (!text)
        return false;
    return inet_addr(reinterpret_cast<const char*>(text)) != INADDR_NONE;
}

bool CNet::GetLocalIpAddr(unsigned char* out, int outLen)
{
    if (!out || outLen < kMinAddressBuffer)
        return false;
    char name[kHostNameBuffer] = {};
    if (gethostname(name, kHostNameBuffer) != 0)
        return false;
    const hostent* host = gethostbyname(name);
    // A name without any address gives no address to report.
    if (!host || !host->h_addr_list || !host->h_addr_list[0])
        return false;
    // Each pass overwrites out, so with several addresses the last one listed remains.
    for (char** address = host->h_addr_list; address && *address; ++address) {
        in_addr ip;
        memcpy(&ip, *address, sizeof(ip));
        const char* text = inet_ntoa(ip);
        memset(out, 0, static_cast<size_t>(outLen));
        // At most outLen - 1 bytes are copied, so the zero fill ends the text.
        if (text)
            memcpy(out, text, std::min(strlen(text), static_cast<size_t>(outLen) - 1));
    }
    return true;
}

// Returns the peer's address, not a name; empty when the socket is unconnected or not IPv4.
CString CNet::GetHostName(SOCKET socket)
{
    sockaddr_in peer = {};
    int length = sizeof(peer);
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET)
        return CString();
    const char* text = inet_ntoa(peer.sin_addr);
    return text ? CString(text) : CString();
}

} // namespace nsPlimsk
