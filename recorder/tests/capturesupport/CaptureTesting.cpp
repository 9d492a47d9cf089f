/*
 * Gives the capture tests their own route to devices, filters and connection details. Devices are
 * listed through the system enumerator and looked up by friendly name, and the display name found
 * can then be bound to a filter. CaptureServer instead calls the test DLL's entry points directly,
 * and CaptureDevicesEnvironment uses it to register the filters before the tests and unregister
 * them afterwards. The COM helpers report failure through empty or null results, and callers need
 * COM initialised on their thread.
 */
#include "CaptureTesting.h"

#include <streams.h>

const wchar_t kTestMicrophone[] = L"Monitor of LarkMic";
const wchar_t kLoopbackSource[] = L"virtual-audio-capturer";
const wchar_t kMissingDevice[] = L"@device:cm:{33D9A762-90C8-11D0-BD43-00A0C911CE86}\\No Such Lark Device";

namespace {

HRESULT CallServerEntry(HMODULE module, const char* name)
{
    auto entry =
        reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    // A missing entry point becomes a failure code, so the caller's check fails instead of a null
    // pointer being called.
    return entry ? entry() : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
}

std::wstring PropertyName(IMoniker* pMoniker)
{
    ComPtr<IPropertyBag> bag;
    if (FAILED(pMoniker->BindToStorage(nullptr, nullptr, IID_PPV_ARGS(&bag))))
        return std::wstring();
    VARIANT value;
    VariantInit(&value);
    std::wstring name;
    // The value is used only if it really is a string; otherwise the name stays empty.
    if (SUCCEEDED(bag->Read(L"FriendlyName", &value, nullptr)) && value.vt == VT_BSTR)
        name = value.bstrVal;
    // Frees the string, which has been copied into name by now.
    VariantClear(&value);
    return name;
}

} // namespace

std::vector<MonikerEntry> ListAudioCaptureMonikers()
{
    std::vector<MonikerEntry> entries;
    ComPtr<ICreateDevEnum> devices;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&devices))))
        return entries;
    ComPtr<IEnumMoniker> monikers;
    // An empty category answers S_FALSE with a null enumerator, so testing with FAILED would let
    // the loop below use null.
    if (devices->CreateClassEnumerator(CLSID_AudioInputDeviceCategory, &monikers, 0) != S_OK)
        return entries;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, &moniker, nullptr) == S_OK) {
        LPOLESTR text = nullptr;
        if (SUCCEEDED(moniker->GetDisplayName(nullptr, nullptr, &text))) {
            // Both strings are copied before the display name is freed. A device without a
            // readable friendly name is still listed, with an empty one.
            entries.push_back({text, PropertyName(moniker.Get())});
            CoTaskMemFree(text);
        }
        moniker.Reset();
    }
    return entries;
}

std::wstring DisplayNameOf(const std::wstring& friendlyName)
{
    // Lists the devices afresh on each call, so registrations made in between are seen. The
    // comparison is exact, including case.
    for (const MonikerEntry& entry : ListAudioCaptureMonikers())
        if (entry.friendlyName == friendlyName)
            return entry.displayName;
    return std::wstring();
}

ComPtr<IBaseFilter> BindFilter(const std::wstring& displayName)
{
    ComPtr<IBindCtx> context;
    ComPtr<IMoniker> moniker;
    ComPtr<IBaseFilter> filter;
    ULONG eaten = 0;
    // Binding is tried only after the name has parsed; a failure at any step leaves the filter
    // null.
    if (SUCCEEDED(CreateBindCtx(0, &context)) &&
        SUCCEEDED(MkParseDisplayName(context.Get(), displayName.c_str(), &eaten, &moniker)))
        moniker->BindToObject(nullptr, nullptr, IID_PPV_ARGS(&filter));
    return filter;
}

CaptureServer::CaptureServer() : m_module(LoadLibraryW(L"CaptureTestServer.dll"))
{
}

ComPtr<IBaseFilter> CaptureServer::Create(REFCLSID clsid) const
{
    typedef HRESULT(STDAPICALLTYPE * GetClassObjectFn)(REFCLSID, REFIID, void**);
    ComPtr<IBaseFilter> filter;
    auto getClassObject = reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(m_module, "DllGetClassObject")));
    ComPtr<IClassFactory> factory;
    // Goes straight to the DLL's class factory, so the class need not be registered.
    if (getClassObject && SUCCEEDED(getClassObject(clsid, IID_PPV_ARGS(&factory))))
        factory->CreateInstance(nullptr, IID_PPV_ARGS(&filter));
    return filter;
}

HRESULT CaptureServer::Register() const
{
    return CallServerEntry(m_module, "DllRegisterServer");
}

HRESULT CaptureServer::Unregister() const
{
    return CallServerEntry(m_module, "DllUnregisterServer");
}

ComPtr<IBaseFilter> PeerFilter(IPin* pPin)
{
    ComPtr<IPin> peer;
    ComPtr<IBaseFilter> filter;
    if (pPin && SUCCEEDED(pPin->ConnectedTo(&peer))) {
        PIN_INFO info = {};
        // QueryPinInfo hands over a counted reference to the filter. Attach takes it without
        // adding another, so it is released exactly once.
        if (SUCCEEDED(peer->QueryPinInfo(&info)))
            filter.Attach(info.pFilter);
    }
    return filter;
}

bool AllocatorOf(IPin* pInputPin, ALLOCATOR_PROPERTIES* pProperties)
{
    ComPtr<IMemInputPin> input;
    ComPtr<IMemAllocator> allocator;
    // Stops at the first failing step, and the properties are read only when all the earlier ones
    // succeeded.
    return pInputPin && SUCCEEDED(pInputPin->QueryInterface(IID_PPV_ARGS(&input))) &&
           SUCCEEDED(input->GetAllocator(&allocator)) && SUCCEEDED(allocator->GetProperties(pProperties));
}

const WAVEFORMATEX* WaveOf(const AM_MEDIA_TYPE& type)
{
    // Accepts blocks from 16 bytes, that is 18 less the 2 of cbSize, because plain PCM blocks may
    // leave that field out. Check cbFormat before reading cbSize. The result points into the
    // type's own block and is valid only as long as that is.
    if (!type.pbFormat || type.cbFormat < sizeof(WAVEFORMATEX) - sizeof(WORD))
        return nullptr;
    return reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
}

std::vector<BYTE> FormatBytes(const AM_MEDIA_TYPE& type)
{
    return type.pbFormat ? std::vector<BYTE>(type.pbFormat, type.pbFormat + type.cbFormat) : std::vector<BYTE>();
}

std::vector<BYTE> CurrentCaptureFormat(IBaseFilter* pFilter)
{
    ComPtr<IEnumPins> pins;
    if (FAILED(pFilter->EnumPins(&pins)))
        return {};
    ComPtr<IPin> pin;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION direction;
        ComPtr<IAMStreamConfig> config;
        AM_MEDIA_TYPE* type = nullptr;
        // An output pin without a readable IAMStreamConfig is passed over and the search goes on
        // with the next pin.
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT &&
            SUCCEEDED(pin.As(&config)) && SUCCEEDED(config->GetFormat(&type))) {
            std::vector<BYTE> bytes = FormatBytes(*type);
            // Frees the type and its format block, whose bytes have already been copied.
            DeleteMediaType(type);
            return bytes;
        }
        pin.Reset();
    }
    return {};
}

void CaptureDevicesEnvironment::SetUp()
{
    StaApartment com;
    ASSERT_EQ(m_server.Register(), S_OK);
    // Has to be asked before the loopback source is registered below, or it would always appear to
    // have been there.
    m_loopbackWasRegistered = !DisplayNameOf(kLoopbackSource).empty();
    m_loopback = LoadLibraryW(L"LarkLoopback.dll");
    // A failed assertion leaves SetUp early; with m_loopback null, TearDown then skips the
    // loopback source.
    ASSERT_NE(m_loopback, nullptr);
    ASSERT_EQ(CallServerEntry(m_loopback, "DllRegisterServer"), S_OK);
}

void CaptureDevicesEnvironment::TearDown()
{
    EXPECT_EQ(m_server.Unregister(), S_OK);
    // A source that was already registered before the tests stays registered.
    if (m_loopback && !m_loopbackWasRegistered) {
        EXPECT_EQ(CallServerEntry(m_loopback, "DllUnregisterServer"), S_OK);
    }
}
