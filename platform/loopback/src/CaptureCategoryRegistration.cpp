#include "CaptureCategoryRegistration.h"

#include <strmif.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include "LoopbackIds.h"

namespace {

bool IsNotFound(HRESULT hr)
{
    return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) ||
           hr == VFW_E_NOT_FOUND;
}

const REGPINTYPES kPinType = {&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM};
const REGFILTERPINS kPin = {const_cast<LPWSTR>(L"Capture"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1,
                            &kPinType};

HRESULT UpdateEntry(IFilterMapper2* pMapper, BOOL bRegister)
{
    // Without an instance name the entry is named by the class id, so there is one at most.
    HRESULT hr = pMapper->UnregisterFilter(&CLSID_AudioInputDeviceCategory, nullptr, CLSID_VirtualAudioCapturer);
    if (IsNotFound(hr)) {
        hr = S_OK;
    }
    if (FAILED(hr) || !bRegister) {
        return hr;
    }
    REGFILTER2 filter = {};
    filter.dwVersion = 1;
    // Capture devices are chosen by hosts, never by automatic graph building.
    filter.dwMerit = MERIT_DO_NOT_USE;
    filter.cPins = 1;
    filter.rgPins = &kPin;
    IMoniker* pMoniker = nullptr;
    hr = pMapper->RegisterFilter(CLSID_VirtualAudioCapturer, VIRTUAL_AUDIO_CAPTURER_NAME, &pMoniker,
                                 &CLSID_AudioInputDeviceCategory, nullptr, &filter);
    if (pMoniker != nullptr) {
        pMoniker->Release();
    }
    return hr;
}

} // namespace

HRESULT RegisterInAudioCaptureCategory(BOOL bRegister)
{
    // regsvr32 and installers call in on a thread that may not have entered COM.
    HRESULT hrInit = CoInitialize(nullptr);
    IFilterMapper2* pMapper = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                  reinterpret_cast<void**>(&pMapper));
    if (SUCCEEDED(hr)) {
        hr = UpdateEntry(pMapper, bRegister);
        pMapper->Release();
    }
    if (SUCCEEDED(hrInit)) {
        CoUninitialize();
    }
    return hr;
}
