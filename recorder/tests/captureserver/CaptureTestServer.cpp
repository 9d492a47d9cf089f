// The capture test server: test capture filters registered in the audio capture category
// (listed and bound by their device monikers like real capture devices), and a
// one-input, one-output filter registered as a class only.

#include <streams.h>

#include "CaptureTestIds.h"
#include "TestCaptureFilter.h"
#include "TestPassThroughFilter.h"

namespace {

// A factory entry holds a plain function pointer with no room for a variant, so the index is baked
// in as a template argument, giving each variant its own function.
template <int N>
CUnknown* CALLBACK CreateCapture(LPUNKNOWN, HRESULT* phr)
{
    return TestCaptureFilter::Create(g_captureVariants[N], phr);
}

// Registers each capture variant in the audio capture category, or takes it out.
HRESULT SetCaptureCategory(BOOL bRegister)
{
    // This fails when the thread already uses another threading model, yet COM works there, so the
    // result only decides whether CoUninitialize is due.
    HRESULT hrInit = CoInitialize(nullptr);
    IFilterMapper2* pMapper = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                  reinterpret_cast<void**>(&pMapper));
    // A failed mapper creation skips the loop, and the first failed registration ends it; either
    // result is returned.
    for (int i = 0; SUCCEEDED(hr) && i < g_captureVariantCount; ++i) {
        const CaptureVariant& variant = g_captureVariants[i];
        if (bRegister) {
            REGFILTER2 rf2 = {};
            rf2.dwVersion = 1;
            // This merit keeps automatic graph building from choosing a test filter, while listing
            // the category still finds it.
            rf2.dwMerit = MERIT_DO_NOT_USE;
            hr = pMapper->RegisterFilter(*variant.clsid, variant.name, nullptr, &CLSID_AudioInputDeviceCategory,
                                         variant.instance, &rf2);
        } else {
            // The result is ignored so that a variant that isn't registered doesn't keep the rest
            // from being removed.
            pMapper->UnregisterFilter(&CLSID_AudioInputDeviceCategory, variant.instance, *variant.clsid);
        }
    }
    // The mapper must be released before COM is shut down.
    if (pMapper != nullptr)
        pMapper->Release();
    if (SUCCEEDED(hrInit))
        CoUninitialize();
    return hr;
}

} // namespace

// The DirectShow base classes look up this array and its count by these names. Each CreateCapture
// index must pick the g_captureVariants element with the same class id as its entry. The last null
// means no filter setup data, so AMovieDllRegisterServer2 registers the classes alone.
CFactoryTemplate g_Templates[] = {
    {CAPTURE_48000_FIRST_NAME, &CLSID_Capture48000First, CreateCapture<0>, nullptr, nullptr},
    {CAPTURE_EXTENSIBLE_ONLY_NAME, &CLSID_CaptureExtensibleOnly, CreateCapture<1>, nullptr, nullptr},
    {CAPTURE_WITHOUT_STREAM_CONFIG_NAME, &CLSID_CaptureWithoutStreamConfig, CreateCapture<2>, nullptr, nullptr},
    {CAPTURE_WITHOUT_BUFFER_NEGOTIATION_NAME, &CLSID_CaptureWithoutBufferNegotiation, CreateCapture<3>, nullptr,
     nullptr},
    {CAPTURE_UNKNOWN_AUDIO_NAME, &CLSID_CaptureUnknownAudio, CreateCapture<4>, nullptr, nullptr},
    {CAPTURE_THAT_WILL_NOT_RUN_NAME, &CLSID_CaptureThatWillNotRun, CreateCapture<5>, nullptr, nullptr},
    {CAPTURE_THAT_WILL_NOT_PAUSE_NAME, &CLSID_CaptureThatWillNotPause, CreateCapture<6>, nullptr, nullptr},
    {CAPTURE_THAT_DELIVERS_NOTHING_NAME, &CLSID_CaptureThatDeliversNothing, CreateCapture<7>, nullptr, nullptr},
    {CAPTURE_THAT_WILL_NOT_STOP_NAME, &CLSID_CaptureThatWillNotStop, CreateCapture<8>, nullptr, nullptr},
    {TEST_PASS_THROUGH_NAME, &CLSID_TestPassThrough, TestPassThroughFilter::Create, nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID pv)
{
    return DllEntryPoint(hInstance, dwReason, pv);
}

STDAPI DllRegisterServer()
{
    // Classes come first; if they fail, the category isn't touched.
    HRESULT hr = AMovieDllRegisterServer2(TRUE);
    return FAILED(hr) ? hr : SetCaptureCategory(TRUE);
}

STDAPI DllUnregisterServer()
{
    // Undoes registration in reverse; the classes are removed even if this step fails.
    SetCaptureCategory(FALSE);
    return AMovieDllRegisterServer2(FALSE);
}
