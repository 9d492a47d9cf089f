#pragma once
// What the endpoint-policy test server exports besides its COM entry points: a test loads
// the DLL itself and reaches these by name to steer it and read what it was asked.

#include <windows.h>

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
