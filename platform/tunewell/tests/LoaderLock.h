#pragma once
// The loader's lock, taken by a test as a thread hung inside the platform may hold it: while it
// is held no other thread starts or loads a module.

#include <windows.h>

// Takes the lock on this thread; the cookie gives it back.
ULONG_PTR HoldLoader();
void ReleaseLoader(ULONG_PTR cookie);
