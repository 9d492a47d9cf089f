// Crellan.dll as a COM server: its export table, its class objects and its registration.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "CrellanIds.h"
#include "MixerGraph.h"
#include "TestUnknowns.h"

namespace {

// {083863F1-70DE-11D0-BD40-00A0C911CE86}: where the filter mapper keeps DirectShow filters.
const wchar_t kFilterInstances[] =
    L"CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\";
// Spelled out instead of built from CLSID_QuenbyAudioMixer, so the registration test pins the text
// of the class id itself and does not simply follow the constant.
const wchar_t kMixerKey[] = L"CLSID\\{D4F39FA5-3E76-44FC-B8FE-FC62545BA730}";

// Looks the entry point up by name and gives it the type the caller names. Nothing checks that
// type against the DLL, so signature and calling convention (WINAPI) must be right at each use. A
// name that is not exported gives a null pointer.
template <typename Function>
Function Export(const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(CrellanModule(), name)));
}

// The text comes in registry form, braces included, so callers can append it directly to a key
// path. It takes 38 characters and a terminator, well within the 64.
std::wstring GuidText(REFGUID guid)
{
    wchar_t text[64];
    StringFromGUID2(guid, text, 64);
    return text;
}

// Any failure to open the key counts as absent, a refused access as much as a missing key.
bool KeyExists(const std::wstring& path)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// A null name reads the key's default value. The value must be a REG_SZ that fits MAX_PATH
// characters with its terminator; another type or a longer text also gives "<missing>", which then
// shows up in the failed comparison.
std::wstring StringValue(const std::wstring& path, const wchar_t* name)
{
    wchar_t value[MAX_PATH] = {};
    // RegGetValueW counts in bytes, not characters, so the size of the whole array is passed.
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), name, RRF_RT_REG_SZ, nullptr, value,
                     &size) != ERROR_SUCCESS)
        return L"<missing>";
    return value;
}

// Returns an empty vector when the value is missing, is not REG_BINARY or exceeds 1024 bytes, so
// callers must check the size before reading fields.
std::vector<BYTE> BinaryValue(const std::wstring& path, const wchar_t* name)
{
    std::vector<BYTE> value(1024);
    DWORD size = static_cast<DWORD>(value.size());
    if (RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), name, RRF_RT_REG_BINARY, nullptr,
                     value.data(), &size) != ERROR_SUCCESS)
        return {};
    // On success the call has replaced the capacity in size with the bytes actually stored; the
    // unused tail is cut off here.
    value.resize(size);
    return value;
}

std::wstring ModulePath()
{
    wchar_t path[MAX_PATH];
    // The module handle matters: with null the call would give the path of the test program, not
    // of the DLL.
    GetModuleFileNameW(CrellanModule(), path, MAX_PATH);
    return path;
}

// Names and ordinals of the module's export table.
std::map<std::string, WORD> ExportedOrdinals(HMODULE module)
{
    // A loaded module's handle is the address its image is mapped at, so the relative addresses in
    // its headers become pointers by adding base, with no translation through the section table.
    auto base = reinterpret_cast<const BYTE*>(module);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
    auto names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    auto ordinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
    std::map<std::string, WORD> table;
    // Names and ordinals are parallel arrays: entry i of one belongs to entry i of the other. The
    // stored ordinal is an index counted from zero, so Base is added to get the public one; with
    // Base 1, index 3 is ordinal 4.
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        table[reinterpret_cast<const char*>(base + names[i])] =
            static_cast<WORD>(exports->Base + ordinals[i]);
    return table;
}

// Brackets each test with COM initialization. Interface pointers held in a test's local variables
// are released when its body ends, before TearDown closes COM, so keep them local and not in the
// fixture.
class CrellanServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_NE(CrellanModule(), nullptr);
    }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(CrellanServer, ExportsTheFiveEntryPointsByOrdinal)
{
    const std::map<std::string, WORD> expected = {
        {"DllCanUnloadNow", 1}, {"DllGetClassObject", 2}, {"DllMain", 3},
        {"DllRegisterServer", 4}, {"DllUnregisterServer", 5},
    };
    // Comparing whole maps makes an additional named export fail as well as a missing or
    // renumbered one.
    EXPECT_EQ(ExportedOrdinals(CrellanModule()), expected);
    // The table was parsed by hand above; here the loader itself must resolve ordinal and name to
    // the same address.
    for (const auto& entry : expected)
        EXPECT_EQ(GetProcAddress(CrellanModule(), MAKEINTRESOURCEA(entry.second)),
                  GetProcAddress(CrellanModule(), entry.first.c_str()))
            << entry.first;
}

TEST_F(CrellanServer, ClassObjects)
{
    // Calling the export directly leaves the registry out of it, so this works whether or not the
    // DLL is registered.
    auto getClassObject = Export<HRESULT(WINAPI*)(REFCLSID, REFIID, void**)>("DllGetClassObject");
    const GUID unknownClass = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    const struct {
        const char* what;
        const CLSID* clsid;
        const IID* iid;
        HRESULT expected;
    } cases[] = {
        {"mixer factory", &CLSID_QuenbyAudioMixer, &IID_IClassFactory, S_OK},
        {"mixer as unknown", &CLSID_QuenbyAudioMixer, &IID_IUnknown, S_OK},
        {"page factory", &CLSID_AudioMixingProperties, &IID_IClassFactory, S_OK},
        {"other class", &unknownClass, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {"other interface", &CLSID_QuenbyAudioMixer, &IID_IBaseFilter, E_NOINTERFACE},
    };
    for (const auto& c : cases) {
        ComPtr<IUnknown> object;
        EXPECT_EQ(getClassObject(*c.clsid, *c.iid, &object), c.expected) << c.what;
        // Result and pointer must agree: S_OK with a null object fails, and so does an error that
        // leaves an object behind.
        EXPECT_EQ(object != nullptr, c.expected == S_OK) << c.what;
    }
}

TEST_F(CrellanServer, FactoriesCreateTheFilterAndThePage)
{
    ComPtr<IBaseFilter> mixer;
    ASSERT_EQ(CreateFromCrellan(CLSID_QuenbyAudioMixer, IID_IBaseFilter, &mixer), S_OK);
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(mixer->EnumPins(&pins), S_OK);
    int inputs = 0;
    int outputs = 0;
    IPin* pin = nullptr;
    // Next hands over a reference with each pin, released at the end of each round. The fetched
    // count may be null because one pin is asked for at a time.
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION direction;
        pin->QueryDirection(&direction);
        ++(direction == PINDIR_INPUT ? inputs : outputs);
        pin->Release();
    }
    EXPECT_EQ(inputs, 2);
    EXPECT_EQ(outputs, 1);
    CLSID clsid = {};
    EXPECT_EQ(mixer->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_QuenbyAudioMixer));
    FILTER_INFO info = {};
    EXPECT_EQ(mixer->QueryFilterInfo(&info), S_OK);

    ComPtr<IPropertyPage> page;
    ASSERT_EQ(CreateFromCrellan(CLSID_AudioMixingProperties, IID_IPropertyPage, &page), S_OK);
    ComPtr<IBaseFilter> notAFilter;
    EXPECT_EQ(page.As(&notAFilter), E_NOINTERFACE);
}

TEST_F(CrellanServer, MixerRefusesAnOuterObject)
{
    auto canUnloadNow = Export<HRESULT(WINAPI*)()>("DllCanUnloadNow");
    CountingUnknown outer;
    // A non-null marker that is not dereferenced: the null check below can pass only if
    // CreateInstance cleared the pointer while refusing.
    IUnknown* inner = reinterpret_cast<IUnknown*>(0x1);
    {
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(CrellanClassObject(CLSID_QuenbyAudioMixer, IID_IClassFactory, &factory), S_OK);
        // IID_IUnknown is the interface COM requires when aggregating, so the refusal can't be put
        // down to the interface asked for.
        EXPECT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)),
                  CLASS_E_NOAGGREGATION);
    }
    EXPECT_EQ(inner, nullptr);
    EXPECT_EQ(outer.refs, 1) << "the outer object was never referenced";
    // The factory had to go out of scope first, since a held factory also keeps the DLL from
    // unloading.
    EXPECT_EQ(canUnloadNow(), S_OK) << "no half-made mixer is left alive";
}

// The pin outlives the ComPtr that created the mixer, so it must keep the whole filter alive by
// itself. The test then follows the reference count down to zero for each of the three pins.
TEST_F(CrellanServer, MixerPinKeptAfterTheLastReleaseStillAnswers)
{
    auto canUnloadNow = Export<HRESULT(WINAPI*)()>("DllCanUnloadNow");
    AM_MEDIA_TYPE pcm = {};
    pcm.majortype = MEDIATYPE_Audio;
    pcm.subtype = MEDIASUBTYPE_PCM;
    for (const wchar_t* id : {L"Input 0", L"Input 1", L"Output 0"}) {
        IPin* pin = nullptr;
        IBaseFilter* created = nullptr;
        {
            ComPtr<IBaseFilter> mixer;
            ASSERT_EQ(CreateFromCrellan(CLSID_QuenbyAudioMixer, IID_IBaseFilter, &mixer), S_OK);
            ASSERT_EQ(mixer->FindPin(id, &pin), S_OK);
            // Kept without a reference, for comparing identity only; an added reference would hide
            // whether the pin keeps the mixer alive.
            created = mixer.Get();
        }
        const HRESULT accepted = pin->QueryAccept(&pcm);
        // The type has no format block, so either verdict will do; what counts is that the pin
        // still gives a proper answer.
        EXPECT_TRUE(accepted == S_OK || accepted == S_FALSE) << id << ": " << accepted;
        PIN_INFO info = {};
        ASSERT_EQ(pin->QueryPinInfo(&info), S_OK) << id;
        EXPECT_EQ(info.pFilter, created) << id;
        EXPECT_STREQ(info.achName, id);
        // QueryPinInfo returns pFilter with a reference. It has to be dropped here, or the pin's
        // Release below would not be the last and would not return 0.
        info.pFilter->Release();
        EXPECT_EQ(canUnloadNow(), S_FALSE) << id << ": the pin holds the mixer";
        EXPECT_EQ(pin->Release(), 0u) << id;
        EXPECT_EQ(canUnloadNow(), S_OK) << id;
    }
}

TEST_F(CrellanServer, UnloadsOnlyWithoutLiveObjects)
{
    auto canUnloadNow = Export<HRESULT(WINAPI*)()>("DllCanUnloadNow");
    auto getClassObject = Export<HRESULT(WINAPI*)(REFCLSID, REFIID, void**)>("DllGetClassObject");
    // The starting point for the rest: an object still alive from earlier in the same process
    // would fail here, not in a later check.
    EXPECT_EQ(canUnloadNow(), S_OK);
    {
        ComPtr<IBaseFilter> mixer;
        ASSERT_EQ(CreateFromCrellan(CLSID_QuenbyAudioMixer, IID_IBaseFilter, &mixer), S_OK);
        EXPECT_EQ(canUnloadNow(), S_FALSE);
    }
    EXPECT_EQ(canUnloadNow(), S_OK);
    for (const CLSID* clsid : {&CLSID_QuenbyAudioMixer, &CLSID_AudioMixingProperties}) {
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(getClassObject(*clsid, IID_IClassFactory, &factory), S_OK);
        EXPECT_EQ(canUnloadNow(), S_FALSE) << "a factory held by its host";
        // Releases the factory inside the loop so that each class is tested from a count of zero.
        factory.Reset();
        EXPECT_EQ(canUnloadNow(), S_OK);
    }
}

TEST_F(CrellanServer, RegistersAndUnregisters)
{
    auto registerServer = Export<HRESULT(WINAPI*)()>("DllRegisterServer");
    auto unregisterServer = Export<HRESULT(WINAPI*)()>("DllUnregisterServer");
    const std::wstring pageKey = L"CLSID\\" + GuidText(CLSID_AudioMixingProperties);
    const std::wstring instanceKey = kFilterInstances + GuidText(CLSID_QuenbyAudioMixer);

    ASSERT_EQ(registerServer(), S_OK);
    // The second call runs over the keys of the first and must succeed all the same.
    ASSERT_EQ(registerServer(), S_OK) << "registering twice";
    const struct {
        std::wstring key;
        const wchar_t* name;
    } classes[] = {{kMixerKey, L"Quenby Audio Mixer"}, {pageKey, L"Audio Mixing Properties"}};
    for (const auto& c : classes) {
        EXPECT_EQ(StringValue(c.key, nullptr), c.name);
        // Compared without regard to case, since Windows paths that differ only in case name the
        // same file.
        EXPECT_EQ(lstrcmpiW(StringValue(c.key + L"\\InprocServer32", nullptr).c_str(),
                            ModulePath().c_str()),
                  0);
        EXPECT_EQ(StringValue(c.key + L"\\InprocServer32", L"ThreadingModel"), L"Both");
    }

    // The filter mapper's record: version 2, the merit, no pins.
    EXPECT_EQ(StringValue(instanceKey, L"FriendlyName"), L"Quenby Audio Mixer");
    const std::vector<BYTE> filterData = BinaryValue(instanceKey, L"FilterData");
    // Three DWORDs of 4 bytes each are read below; the assertion stops the test before a shorter
    // value is read past its end.
    ASSERT_GE(filterData.size(), 12u);
    const DWORD* header = reinterpret_cast<const DWORD*>(filterData.data());
    EXPECT_EQ(header[0], 2u);
    EXPECT_EQ(header[1], static_cast<DWORD>(MERIT_DO_NOT_USE));
    EXPECT_EQ(header[2], 0u);

    // Registered, both classes come through COM itself.
    ComPtr<IBaseFilter> mixer;
    EXPECT_EQ(CoCreateInstance(CLSID_QuenbyAudioMixer, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IBaseFilter, &mixer),
              S_OK);
    ComPtr<IPropertyPage> page;
    EXPECT_EQ(CoCreateInstance(CLSID_AudioMixingProperties, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IPropertyPage, &page),
              S_OK);

    ASSERT_EQ(unregisterServer(), S_OK);
    // Checking the class key is enough for InprocServer32 too, as a subkey can't exist without its
    // parent.
    EXPECT_FALSE(KeyExists(kMixerKey));
    EXPECT_FALSE(KeyExists(pageKey));
    EXPECT_FALSE(KeyExists(instanceKey));
}

TEST_F(CrellanServer, RegisteredFilterIsListedOnceInItsCategory)
{
    auto registerServer = Export<HRESULT(WINAPI*)()>("DllRegisterServer");
    auto unregisterServer = Export<HRESULT(WINAPI*)()>("DllUnregisterServer");
    ASSERT_EQ(registerServer(), S_OK);
    ASSERT_EQ(registerServer(), S_OK);

    ComPtr<ICreateDevEnum> devices;
    ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                               IID_ICreateDevEnum, &devices),
              S_OK);
    ComPtr<IEnumMoniker> monikers;
    // S_OK is required exactly: for an empty category the call returns S_FALSE, which is a success
    // code, with a null enumerator that the loop below would dereference.
    ASSERT_EQ(devices->CreateClassEnumerator(CLSID_LegacyAmFilterCategory, &monikers, 0), S_OK);
    // Registering twice must still give 1: 0 means the filter is not listed, 2 that the second
    // registration added an entry of its own.
    int listed = 0;
    std::wstring where; // the monikers that named the filter, to tell a double entry apart
    IMoniker* moniker = nullptr;
    while (monikers->Next(1, &moniker, nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, &bag))) {
            VARIANT clsid;
            VariantInit(&clsid);
            // The variant's type is checked before bstrVal is read, because the union holds a
            // string only for VT_BSTR.
            if (SUCCEEDED(bag->Read(L"CLSID", &clsid, nullptr)) && clsid.vt == VT_BSTR &&
                lstrcmpiW(clsid.bstrVal, GuidText(CLSID_QuenbyAudioMixer).c_str()) == 0) {
                ++listed;
                LPOLESTR name = nullptr;
                if (SUCCEEDED(moniker->GetDisplayName(nullptr, nullptr, &name))) {
                    where += std::wstring(name) + L"\n";
                    // The display name comes from COM's task allocator and belongs to the caller.
                    CoTaskMemFree(name);
                }
            }
            // Frees the string Read stored. VariantInit makes this valid after a failed Read as
            // well, when the variant is still empty.
            VariantClear(&clsid);
        }
        moniker->Release();
    }
    EXPECT_EQ(listed, 1) << std::string(where.begin(), where.end());
    EXPECT_EQ(unregisterServer(), S_OK);
}

} // namespace
