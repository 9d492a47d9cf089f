/*
 * Creates and tears down a DirectShow filter graph manager, lists audio capture devices and finds
 * pins on filters. The listing walks the monikers of the audio input category; each must pass a
 * trial binding, then yield a property bag and a display name, to enter the map. Construction
 * needs a thread that has entered COM, and the teardown must run before that thread leaves it.
 */
#include "DSGraph.h"

#include <control.h>
#include <uuids.h>

#include "FriendlyName.h"

namespace {

// The display name of a device moniker, or false when it has none.
bool MonikerDisplayName(IMoniker* pMoniker, CString* pName)
{
    LPOLESTR text = nullptr;
    if (FAILED(pMoniker->GetDisplayName(nullptr, nullptr, &text)) || !text)
        return false;
    *pName = text;
    CoTaskMemFree(text);
    return true;
}

// The device must instantiate: the filter is bound only to prove it, and let go at once.
bool CanInstantiate(IMoniker* pMoniker)
{
    IBaseFilter* pFilter = nullptr;
    pMoniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&pFilter));
    if (!pFilter)
        return false;
    pFilter->Release();
    return true;
}

void AddDevice(IMoniker* pMoniker, DSDeviceMap& devices)
{
    if (!CanInstantiate(pMoniker))
        return;
    IPropertyBag* pBag = nullptr;
    // A result other than S_OK, even a success code, gives the device up, so a bag that came with
    // it is released here.
    if (pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&pBag)) != S_OK) {
        if (pBag)
            pBag->Release();
        return;
    }
    const CString friendlyName = ReadFriendlyName(pBag);
    CString displayName;
    if (MonikerDisplayName(pMoniker, &displayName))
        devices[displayName] = friendlyName;
    pBag->Release();
}

} // namespace

DSGraph::DSGraph(bool listDevices) : m_pGraphBuilder(nullptr), m_pSampleGrabber(nullptr)
{
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&m_pGraphBuilder))))
        m_pGraphBuilder = nullptr;
    if (listDevices)
        EnumAudioCaptureDevices(m_deviceMap);
}

DSGraph::~DSGraph()
{
    ReleaseComObjects();
}

void DSGraph::ReleaseComObjects()
{
    // The stop comes first because streaming threads call into m_grabberCallback, a member that
    // counts no references and dies with this object. Both pointers end up null, so a second call
    // does nothing.
    if (m_pGraphBuilder) {
        IMediaControl* pControl = nullptr;
        if (SUCCEEDED(m_pGraphBuilder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pControl)))) {
            pControl->Stop();
            pControl->Release();
        }
    }
    if (m_pSampleGrabber) {
        m_pSampleGrabber->Release();
        m_pSampleGrabber = nullptr;
    }
    if (m_pGraphBuilder) {
        m_pGraphBuilder->Release();
        m_pGraphBuilder = nullptr;
    }
}

void DSGraph::EnumAudioCaptureDevices(DSDeviceMap& devices)
{
    ICreateDevEnum* pDevEnum = nullptr;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_ALL, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(&pDevEnum))) ||
        !pDevEnum)
        return;
    IEnumMoniker* pEnum = nullptr;
    // An empty category gives S_FALSE, a success code, with a null enumerator, so the pointer is
    // tested instead of the result.
    pDevEnum->CreateClassEnumerator(CLSID_AudioInputDeviceCategory, &pEnum, 0);
    pDevEnum->Release();
    if (!pEnum)
        return;

    pEnum->Reset();
    IMoniker* pMoniker = nullptr;
    while (pEnum->Next(1, &pMoniker, nullptr) == S_OK) {
        AddDevice(pMoniker, devices);
        pMoniker->Release();
    }
    pEnum->Release();
}

IPin* DSGraph::GetPin(IBaseFilter* pFilter, PIN_DIRECTION direction, int n)
{
    IEnumPins* pEnum = nullptr;
    if (n < 0 || FAILED(pFilter->EnumPins(&pEnum)) || !pEnum)
        return nullptr;
    IPin* pFound = nullptr;
    IPin* pPin = nullptr;
    while (!pFound && pEnum->Next(1, &pPin, nullptr) == S_OK) {
        PIN_DIRECTION pinDirection;
        // Only pins of the wanted direction count n down. For output 1 of a filter with pins in,
        // out, out, the first output sees n = 1 and is released, the second sees 0 and is returned
        // with the reference from Next.
        if (SUCCEEDED(pPin->QueryDirection(&pinDirection)) && pinDirection == direction && n-- == 0)
            pFound = pPin;
        else
            pPin->Release();
    }
    pEnum->Release();
    return pFound;
}
