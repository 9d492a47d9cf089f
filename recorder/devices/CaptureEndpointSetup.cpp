#include "CaptureEndpointSetup.h"

#include <mmdeviceapi.h>

#include "EndpointPolicy.h"
#include "OsVersion.h"

namespace {

// Makes the endpoint visible and the console default through one of the two policy
// interfaces, which share the places of these two operations.
template <typename Policy>
HRESULT MakeVisibleDefault(const CLSID& classId, const IID& interfaceId, LPCWSTR endpointId)
{
    Policy* policy = nullptr;
    const HRESULT created =
        CoCreateInstance(classId, nullptr, CLSCTX_ALL, interfaceId, reinterpret_cast<void**>(&policy));
    if (FAILED(created))
        return created;
    policy->SetVisibility(endpointId, 1);
    const HRESULT result = policy->SetDefault(endpointId, eConsole);
    policy->Release();
    return result;
}

void SetDefaultForEach(IMMDeviceCollection* endpoints)
{
    UINT count = 0;
    if (FAILED(endpoints->GetCount(&count)))
        return;
    for (UINT i = 0; i < count; ++i) {
        IMMDevice* endpoint = nullptr;
        if (FAILED(endpoints->Item(i, &endpoint)))
            continue;
        LPWSTR id = nullptr;
        if (SUCCEEDED(endpoint->GetId(&id))) {
            SetDefaultCaptureEndpoint(id);
            CoTaskMemFree(id);
        }
        endpoint->Release();
    }
}

}  // namespace

bool EnableAllCaptureEndpoints()
{
    // The start-up worker is already in a single-threaded apartment: then this reports a
    // changed mode, the work runs in that apartment, and the apartment is left as it was.
    const bool entered = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    IMMDeviceEnumerator* enumerator = nullptr;
    if (SUCCEEDED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                                   __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(&enumerator)))) {
        IMMDeviceCollection* endpoints = nullptr;
        if (SUCCEEDED(enumerator->EnumAudioEndpoints(eCapture, DEVICE_STATEMASK_ALL, &endpoints))) {
            SetDefaultForEach(endpoints);
            endpoints->Release();
        }
        enumerator->Release();
    }
    if (entered)
        CoUninitialize();
    return true;
}

HRESULT SetDefaultCaptureEndpoint(LPCWSTR endpointId)
{
    if (g_osVersion.dwMajorVersion < 6)
        return 0;
    if (OsClassOf(g_osVersion) == OS_CLASS_VISTA)
        return MakeVisibleDefault<IEndpointPolicy60>(CLSID_EndpointPolicy60, IID_IEndpointPolicy60, endpointId);
    return MakeVisibleDefault<IEndpointPolicy>(CLSID_EndpointPolicy, IID_IEndpointPolicy, endpointId);
}
