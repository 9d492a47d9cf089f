#pragma once
// What the endpoint-policy test server exports besides its COM entry points: a test loads
// the DLL itself and reaches these by name to steer it and read what it was asked.

#include <windows.h>

// The policy classes and their interfaces as the system names them, declared here apart
// from the program's own declarations: 6.0, then every later version.
inline constexpr CLSID kClassEndpointPolicy60 = {
    0x294935CE, 0xF637, 0x4E7C, {0xA4, 0x1B, 0xAB, 0x25, 0x54, 0x60, 0xB8, 0x62}};
inline constexpr IID kInterfaceEndpointPolicy60 = {
    0x568B9108, 0x44BF, 0x40B4, {0x90, 0x06, 0x86, 0xAF, 0xE5, 0xB5, 0xA6, 0x20}};
inline constexpr CLSID kClassEndpointPolicy = {
    0x870AF99C, 0x171D, 0x4F9E, {0xAF, 0x0D, 0xE6, 0x3D, 0xF4, 0x0C, 0x2B, 0xC9}};
inline constexpr IID kInterfaceEndpointPolicy = {
    0xF8679F50, 0x850A, 0x41CF, {0x9C, 0x72, 0x43, 0x0F, 0x29, 0x02, 0x90, 0xC8}};

// Forgets every call, refusal and default.
typedef void (*PolicyServerResetFn)();
// Makes SetDefault on this endpoint id fail with kPolicyServerRefusal.
typedef void (*PolicyServerRefuseDefaultFn)(LPCWSTR endpointId);
// Copies the record of calls, one line per call ending with "\n", into buffer (count
// characters with the terminator); returns the length needed without the terminator.
typedef int (*PolicyServerCallsFn)(wchar_t* buffer, int count);
// The same for the endpoint that is now the console's default capture device.
typedef int (*PolicyServerConsoleDefaultFn)(wchar_t* buffer, int count);
// Policy objects not yet released.
typedef LONG (*PolicyServerLiveObjectsFn)();

const HRESULT kPolicyServerRefusal = E_ACCESSDENIED;
