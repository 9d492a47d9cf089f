#pragma once
// The recording set-up of Windows 6 and later: every capture endpoint is made visible and,
// in turn, the default capture device of the console role, so that the last endpoint that
// accepts the call stays the default. Run once on the start-up worker; nothing is reported.

#include <windows.h>

// Always true. Enters the multithreaded apartment for its work when the thread has none, and
// leaves it again; a thread already in an apartment keeps it.
bool EnableAllCaptureEndpoints();

// Makes the endpoint (an IMMDevice id) visible and the console's default capture device.
// Returns the result of the set-default call, the creation error when the policy object
// cannot be created (REGDB_E_CLASSNOTREG where it is missing), or 0 on Windows below 6.
HRESULT SetDefaultCaptureEndpoint(LPCWSTR endpointId);
