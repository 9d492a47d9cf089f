#pragma once
// Tells the capture when the output it records is no longer the one to record: the default
// render endpoint (console role) changes, or the endpoint being recorded is removed or stops
// being active. The system calls it on a thread of its own; it only signals an event, of
// which it holds its own handle, so a late call after it is unregistered is harmless.

#include <windows.h>
#include <mmdeviceapi.h>

#include <string>

class DefaultOutputWatch final : public IMMNotificationClient {
public:
    // Signals hChanged on a change that concerns the endpoint recordedId. Starts with one
    // reference, the caller's.
    DefaultOutputWatch(HANDLE hChanged, std::wstring recordedId);
    DefaultOutputWatch(const DefaultOutputWatch&) = delete;
    DefaultOutputWatch& operator=(const DefaultOutputWatch&) = delete;

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IMMNotificationClient
    STDMETHODIMP OnDeviceStateChanged(LPCWSTR id, DWORD state) override;
    STDMETHODIMP OnDeviceAdded(LPCWSTR id) override;
    STDMETHODIMP OnDeviceRemoved(LPCWSTR id) override;
    STDMETHODIMP OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR id) override;
    STDMETHODIMP OnPropertyValueChanged(LPCWSTR id, const PROPERTYKEY key) override;

private:
    ~DefaultOutputWatch();
    bool IsRecorded(LPCWSTR id) const;

    LONG m_references = 1;
    HANDLE m_hChanged = nullptr; // its own duplicate
    const std::wstring m_recordedId;
};
