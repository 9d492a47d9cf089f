#pragma once
// The calling thread's last system error as a failure, even when the system left no error
// code behind, so that a failed call never reads as success.

#include <windows.h>

inline HRESULT LastErrorResult()
{
    DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : E_FAIL;
}
