#pragma once
// A capture device of the recording graph: the capture filter bound from a device moniker,
// with the names it was found by. The device owns its filter reference.

#include <windows.h>
#include <strmif.h>

#include "afxstr.h"

class DSCaptureDevice {
public:
    DSCaptureDevice();
    virtual ~DSCaptureDevice();
    DSCaptureDevice(const DSCaptureDevice&) = delete;
    DSCaptureDevice& operator=(const DSCaptureDevice&) = delete;

    const CString& GetDisplayName() const { return m_displayName; }
    const CString& GetFriendlyName() const { return m_friendlyName; }
    // The capture filter, null until bound; no reference is added for the caller.
    IBaseFilter* GetFilter() const { return m_pFilter; }

protected:
    CString m_displayName;
    CString m_friendlyName;
    IBaseFilter* m_pFilter;
};
