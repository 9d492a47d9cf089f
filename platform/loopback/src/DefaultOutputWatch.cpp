/*
 * Reduces the system's endpoint notifications to one event. A state change or removal counts when
 * it names the recorded endpoint, a new default when it names a different one; additions and
 * property changes are ignored. The object lives by its reference count, and the last Release
 * deletes it and closes its handle.
 */
#include "DefaultOutputWatch.h"

#include <utility>

DefaultOutputWatch::DefaultOutputWatch(HANDLE hChanged, std::wstring recordedId)
    : m_recordedId(std::move(recordedId))
{
    // Without its own handle it cannot signal; the capture still notices an output that
    // falls silent.
    DuplicateHandle(GetCurrentProcess(), hChanged, GetCurrentProcess(), &m_hChanged, 0, FALSE, DUPLICATE_SAME_ACCESS);
}

DefaultOutputWatch::~DefaultOutputWatch()
{
    if (m_hChanged != nullptr) {
        CloseHandle(m_hChanged);
    }
}

STDMETHODIMP DefaultOutputWatch::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, __uuidof(IMMNotificationClient))) {
        *ppv = static_cast<IMMNotificationClient*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) DefaultOutputWatch::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_references));
}

STDMETHODIMP_(ULONG) DefaultOutputWatch::Release()
{
    const LONG references = InterlockedDecrement(&m_references);
    // The count is kept in a local because the member is gone after the delete.
    if (references == 0) {
        delete this;
    }
    return static_cast<ULONG>(references);
}

bool DefaultOutputWatch::IsRecorded(LPCWSTR id) const
{
    // The null check comes first, as comparing a wstring with a null pointer is undefined.
    return id != nullptr && m_recordedId == id;
}

STDMETHODIMP DefaultOutputWatch::OnDeviceStateChanged(LPCWSTR id, DWORD state)
{
    if (IsRecorded(id) && state != DEVICE_STATE_ACTIVE && m_hChanged != nullptr) {
        SetEvent(m_hChanged);
    }
    return S_OK;
}

STDMETHODIMP DefaultOutputWatch::OnDeviceAdded(LPCWSTR)
{
    return S_OK;
}

STDMETHODIMP DefaultOutputWatch::OnDeviceRemoved(LPCWSTR id)
{
    if (IsRecorded(id) && m_hChanged != nullptr) {
        SetEvent(m_hChanged);
    }
    return S_OK;
}

STDMETHODIMP DefaultOutputWatch::OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR id)
{
    // A null id, given when no default output is left, is not the recorded one and so signals too.
    // Changes for other roles or for recording devices do not.
    if (flow == eRender && role == eConsole && !IsRecorded(id) && m_hChanged != nullptr) {
        SetEvent(m_hChanged);
    }
    return S_OK;
}

STDMETHODIMP DefaultOutputWatch::OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY)
{
    return S_OK;
}
