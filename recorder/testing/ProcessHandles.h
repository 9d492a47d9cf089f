#pragma once
// The handles open in this process, for tests and benchmarks of what a take leaves open.

#include <windows.h>

// Wine's GetProcessHandleCount answers 0, so every handle value (a multiple of four) up to far
// beyond what this process opens is asked about in turn.
DWORD ProcessHandles();
