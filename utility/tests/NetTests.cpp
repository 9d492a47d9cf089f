/*
 * Checks a network helper class on three points: which texts count as an IPv4 address, which
 * address it reports for this machine, and which name it gives for the peer of a connection. Tests
 * that need Winsock use a fixture that starts it before the body and clears it afterwards; the
 * others run without it. The machine's address is tested against the one promised by the
 * environment, and also with the library's name lookup redirected to a prepared list, so that
 * empty and longer lists can be tried.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

// Winsock first: it must come before windows.h.
#include "Net.h"
#include "ImportTable.h"

using nsPlimsk::CNet;

namespace {

const unsigned char* Text(const char* text)
{
    return reinterpret_cast<const unsigned char*>(text);
}

// Winsock started for one test.
class SocketEnv : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CNet::InitSocketEnv()); }
    void TearDown() override { CNet::ClearSocketEnv(); }
};

// Closing in the destructor covers the early return that a failed ASSERT makes. Sockets are locals
// of the test body, so they are closed before the fixture's TearDown clears Winsock.
struct Socket {
    explicit Socket(SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) : value(s) {}
    ~Socket()
    {
        if (value != INVALID_SOCKET)
            closesocket(value);
    }
    SOCKET value;
};

} // namespace

TEST(MemFormatValid, WhatInetAddrAccepts)
{
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true},         {"10.1", true},  {"192.168.1.20", true}, {"abc", false},
        {"255.255.255.255", false}, {"1.2.3.256", false}, {"1.2.3.4.5", false}};
    for (const auto& c : cases)
        EXPECT_EQ(CNet::MemFormatValid(Text(c.first)), c.second) << c.first;
    EXPECT_FALSE(CNet::MemFormatValid(nullptr));
}

TEST(GetLocalIpAddr, RefusesABufferTooSmallForAnAddress)
{
    // The longest address text has 15 characters and needs a sixteenth for its NUL, so 15 is
    // refused before anything is written; the 'x' fill shows that.
    unsigned char out[15];
    memset(out, 'x', sizeof(out));
    EXPECT_FALSE(CNet::GetLocalIpAddr(out, 15));
    EXPECT_FALSE(CNet::GetLocalIpAddr(nullptr, 16));
    EXPECT_EQ(out[0], 'x');
}

TEST(GetLocalIpAddr, NeedsAStartedWinsock)
{
    // This relies on Winsock being stopped in the whole process, so a test that starts it must
    // also clear it.
    unsigned char out[16];
    EXPECT_FALSE(CNet::GetLocalIpAddr(out, 16));
}

// The test environment maps the machine's own name to the address it names in
// LARKDECK_HOST_ADDRESS (tools/env/enter.sh).
TEST_F(SocketEnv, LocalAddressIsTheOneTheHostsNameResolvesTo)
{
    const char* assigned = getenv("LARKDECK_HOST_ADDRESS");
    ASSERT_TRUE(assigned && *assigned) << "the environment names the machine's address in LARKDECK_HOST_ADDRESS";
    const std::string expected = assigned;

    // 16 is the smallest size accepted. 32 shows that the rest of the buffer is zeroed up to
    // outLen, while the byte at out[outLen] stays as a guard.
    for (int outLen : {16, 32}) {
        SCOPED_TRACE(outLen);
        unsigned char out[33];
        memset(out, 'x', sizeof(out));
        ASSERT_TRUE(CNet::GetLocalIpAddr(out, outLen));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), expected);
        for (int i = static_cast<int>(expected.size()); i < outLen; ++i)
            EXPECT_EQ(out[i], 0) << "byte " << i << " of the cleared buffer";
        EXPECT_EQ(out[outLen], 'x') << "nothing written behind outLen bytes";
    }
}

namespace {

// The address list that the name service gives for the machine's name while a test holds a
// NameServiceAnswer.
std::vector<in_addr> g_answer;

hostent* WSAAPI AnsweringGetHostByName(const char*)
{
    // The caller gets a pointer it doesn't own, as with the real gethostbyname, so the answer must
    // outlive the call. Its entries point into g_answer, which must not change while the answer is
    // in use.
    static hostent host;
    static std::vector<char*> list;
    list.clear();
    for (in_addr& address : g_answer)
        list.push_back(reinterpret_cast<char*>(&address));
    // A null pointer ends h_addr_list; with an empty g_answer it is the only entry.
    list.push_back(nullptr);
    host = hostent{};
    host.h_addrtype = AF_INET;
    host.h_length = sizeof(in_addr);
    host.h_addr_list = list.data();
    return &host;
}

struct AnswerCase {
    std::vector<const char*> addresses;
    bool result;
    const char* expected; // nullptr: out untouched
};

class NameServiceAnswer : public SocketEnv, public ::testing::WithParamInterface<AnswerCase> {};

} // namespace

// The library's own call to the name service gets the answer of the case.
TEST_P(NameServiceAnswer, LastAddressOfTheListOrFailure)
{
    g_answer.clear();
    for (const char* text : GetParam().addresses) {
        in_addr address;
        address.s_addr = inet_addr(text);
        g_answer.push_back(address);
    }
    const ImportRedirect answer(L"Hobwick.dll", L"ws2_32.dll", "gethostbyname",
                                reinterpret_cast<void*>(&AnsweringGetHostByName));
    ASSERT_TRUE(answer.Installed());

    // One guard byte lies behind the 16 passed. An untouched buffer holds no NUL, so the failure
    // case compares all 17 bytes by length.
    unsigned char out[17];
    memset(out, 'x', sizeof(out));
    EXPECT_EQ(CNet::GetLocalIpAddr(out, 16), GetParam().result);
    if (GetParam().expected)
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), GetParam().expected);
    else
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), sizeof(out)), std::string(sizeof(out), 'x'));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, NameServiceAnswer,
    ::testing::Values(AnswerCase{{}, false, nullptr},
                      AnswerCase{{"10.1.2.3"}, true, "10.1.2.3"},
                      AnswerCase{{"10.1.2.3", "192.168.100.200"}, true, "192.168.100.200"}));

TEST_F(SocketEnv, PeerAddressOfALoopbackConnection)
{
    Socket listener;
    // The port stays 0, so the system picks a free one; getsockname then reads it back into
    // address for the connect below.
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    ASSERT_EQ(bind(listener.value, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener.value, 1), 0);
    int length = sizeof(address);
    ASSERT_EQ(getsockname(listener.value, reinterpret_cast<sockaddr*>(&address), &length), 0);

    // The backlog of the listening socket completes the connect before accept is called, so one
    // thread can play both sides.
    Socket client;
    ASSERT_EQ(connect(client.value, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    Socket accepted(accept(listener.value, nullptr, nullptr));
    ASSERT_NE(accepted.value, INVALID_SOCKET);

    EXPECT_EQ(CNet::GetHostName(client.value), L"127.0.0.1");
    EXPECT_EQ(CNet::GetHostName(accepted.value), L"127.0.0.1");
}

TEST_F(SocketEnv, NoPeerNoName)
{
    Socket unconnected;
    EXPECT_TRUE(CNet::GetHostName(unconnected.value).IsEmpty());
    EXPECT_TRUE(CNet::GetHostName(INVALID_SOCKET).IsEmpty());
}

TEST(CNet, MemberlessClassesBuildAndAssign)
{
    CNet a, b;
    EXPECT_EQ(&(a = b), &a);
}
