#pragma once
// The recording mixer's record of every SetMediaType call its object received, read by
// tests through this interface on the filter.

#include <windows.h>
#include <strmif.h>

// {6C0B7A21-52D4-4E8B-9F3A-1D2C3B4A5E60}
static const IID IID_IMixerTypeRecord = {0x6c0b7a21, 0x52d4, 0x4e8b, {0x9f, 0x3a, 0x1d, 0x2c, 0x3b, 0x4a, 0x5e, 0x60}};

struct IMixerTypeRecord : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetCallCount(LONG* pCount) = 0;
    // Call `index` (from 0, in order): its pin direction and index, whether the output was
    // connected at the time, and its type (a task-allocated copy for the caller to delete).
    virtual HRESULT STDMETHODCALLTYPE GetCall(LONG index, PIN_DIRECTION* pDirection, int* pPinIndex,
                                              BOOL* pOutputConnected, AM_MEDIA_TYPE** ppType) = 0;
};
