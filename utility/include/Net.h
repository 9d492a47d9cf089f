#pragma once
// Winsock 2 start-up and shut-down, and IPv4 address texts (8-bit, dotted decimal).

#include <winsock2.h>
#include <windows.h>

#include "HobwickApi.h"
#include "afxstr.h"

namespace nsPlimsk {

class HOBWICK_API CNet {
public:
    CNet();
    ~CNet();
    CNet& operator=(const CNet& other);

    // True when Winsock 2.2 started; each success is matched by one ClearSocketEnv.
    static bool InitSocketEnv();
    static void ClearSocketEnv();
    // True when inet_addr accepts the text: 255.255.255.255 does not count, short forms
    // such as 10.1 do.
    static bool MemFormatValid(const unsigned char* text);
    // The last address of the local host's list into out (at least 16 bytes); false when the
    // list is empty. Needs a started Winsock.
    static bool GetLocalIpAddr(unsigned char* out, int outLen);
    // The connected peer's address text, empty when the socket has no IPv4 peer.
    static CString GetHostName(SOCKET socket);
};

} // namespace nsPlimsk
