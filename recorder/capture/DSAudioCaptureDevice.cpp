#include "DSAudioCaptureDevice.h"

#include <uuids.h>

#include "FriendlyName.h"

namespace {

IMoniker* ParseDisplayName(const CString& displayName)
{
    IBindCtx* pBindCtx = nullptr;
    if (CreateBindCtx(0, &pBindCtx) != S_OK)
        return nullptr;
    IMoniker* pMoniker = nullptr;
    ULONG eaten = 0;
    HRESULT hr = MkParseDisplayName(pBindCtx, displayName.GetString(), &eaten, &pMoniker);
    pBindCtx->Release();
    if (hr != S_OK) {
        if (pMoniker)
            pMoniker->Release();
        return nullptr;
    }
    return pMoniker;
}

// The filter, then the names; -2 when either step fails (a filter already bound stays).
int BindMoniker(IMoniker* pMoniker, IBaseFilter** ppFilter, CString* pFriendlyName)
{
    if (pMoniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(ppFilter)) != S_OK)
        return DSAudioCaptureDevice::kComFailure;
    IPropertyBag* pBag = nullptr;
    if (pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&pBag)) != S_OK) {
        if (pBag)
            pBag->Release();
        return DSAudioCaptureDevice::kComFailure;
    }
    *pFriendlyName = ReadFriendlyName(pBag);
    pBag->Release();
    return DSAudioCaptureDevice::kBound;
}

} // namespace

int DSAudioCaptureDevice::BindByDisplayName(const CString& displayName)
{
    // The system device enumerator stands for the capture categories; no category is listed
    // to prove it (each listing costs Wine five registry handles that it never closes).
    ICreateDevEnum* pDevEnum = nullptr;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_ALL, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(&pDevEnum))) ||
        !pDevEnum)
        return kNoCaptureCategory;

    int result = kComFailure;
    IMoniker* pMoniker = ParseDisplayName(displayName);
    if (pMoniker) {
        CString friendlyName;
        result = BindMoniker(pMoniker, &m_pFilter, &friendlyName);
        if (result == kBound) {
            m_displayName = displayName;
            m_friendlyName = friendlyName;
        }
        pMoniker->Release();
    }
    pDevEnum->Release();
    return result;
}
