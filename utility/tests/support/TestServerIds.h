#pragma once
// The class the test COM server serves, and how it tells that its registration entry
// points ran: each sets an environment variable of the process that loaded it.

#include <windows.h>

// {6B0F3C52-9A41-4E8B-B1D2-3C7A5E9F0D14}
static const GUID CLSID_HobwickTestObject = {0x6b0f3c52, 0x9a41, 0x4e8b, {0xb1, 0xd2, 0x3c, 0x7a, 0x5e, 0x9f, 0x0d, 0x14}};

#define TEST_SERVER_REGISTERED_VARIABLE L"HOBWICK_TEST_SERVER_REGISTERED"
#define TEST_SERVER_UNREGISTERED_VARIABLE L"HOBWICK_TEST_SERVER_UNREGISTERED"
