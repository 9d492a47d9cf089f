// Self-registration of a server built on the kit: class keys and the filter mapper entry,
// read back from the registry and through IFilterMapper2.

#include <gtest/gtest.h>

#include <streams.h>

#include <string>
#include <vector>

#include "GraphTesting.h"
#include "KitServer.h"
#include "KitTestServerIds.h"

namespace {

// Registers the test server, reads the result back, and checks that unregistering removes it.
// Results are read in two ways: directly from keys under HKEY_CLASSES_ROOT, and through the filter
// mapper's enumeration, so that an entry must be both stored and found. These tests change the
// machine's real registry, so the fixture unregisters after each one, even if it failed halfway.
// The text form of a GUID, braces included, is what joins the two views, as it appears in key
// names and values alike.
std::wstring GuidText(const GUID& guid)
{
    WCHAR text[40];
    StringFromGUID2(guid, text, 40);
    return text;
}

// The string value, or "<missing>" when the key or value does not exist.
std::wstring ReadString(const std::wstring& key, LPCWSTR value)
{
    WCHAR data[1024];
    DWORD bytes = sizeof(data);
    // A null value name reads the key's default value. RegGetValueW also makes sure that the
    // string is terminated, which a plain query would not, so data can be returned as it is.
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), value, RRF_RT_REG_SZ, nullptr, data, &bytes) != ERROR_SUCCESS) {
        return L"<missing>";
    }
    return data;
}

// Opening a key never creates it, so asking leaves the registry unchanged. A key that can't be
// opened for any other reason also counts as absent.
bool KeyExists(const std::wstring& key)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(handle);
    return true;
}

// The mapper keeps each filter as an instance below its category's class key; this is the entry
// for the legacy filter category.
std::wstring MapperKey()
{
    return L"CLSID\\" + GuidText(CLSID_LegacyAmFilterCategory) + L"\\Instance\\" + GuidText(CLSID_KitTestFilter);
}

// How often the filter mapper lists the test filter among every filter of its merit.
int MapperMatches()
{
    IFilterMapper2* pMapper = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                reinterpret_cast<void**>(&pMapper)))) {
        // Failure is -1, so that a mapper that can't be asked is not mistaken for one that lists
        // no match.
        return -1;
    }
    IEnumMoniker* pEnum = nullptr;
    // No media types, pins or categories are given, so merit is the only thing that narrows the
    // list.
    HRESULT hr = pMapper->EnumMatchingFilters(&pEnum, 0, FALSE, KIT_TEST_MERIT, FALSE, 0, nullptr, nullptr, nullptr,
                                              FALSE, FALSE, 0, nullptr, nullptr, nullptr);
    pMapper->Release();
    if (FAILED(hr)) {
        return -1;
    }
    int matches = 0;
    ForEachMoniker(pEnum, [&matches](IMoniker* pMoniker) {
        // The comparison adds 1 for a match and 0 otherwise, so a duplicate entry would show up as
        // 2.
        matches += MonikerString(pMoniker, L"CLSID") == GuidText(CLSID_KitTestFilter);
    });
    return matches;
}

class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.Loaded()); }
    // Works for tests that registered nothing as well, because removing absent entries succeeds.
    void TearDown() override { m_server.UnregisterServer(); }

    ComApartment m_com;
    KitServer m_server;
};

TEST_F(RegistrationTest, RegisterWritesClassKeysAndTheMapperEntryAndUnregisterRemovesThem)
{
    WCHAR path[MAX_PATH];
    // InprocServer32 must name the very module that was loaded, so the expected path is asked of
    // the system.
    ASSERT_NE(0u, GetModuleFileNameW(m_server.Module(), path, MAX_PATH));
    const std::wstring filterKey = L"CLSID\\" + GuidText(CLSID_KitTestFilter);
    const std::wstring pageKey = L"CLSID\\" + GuidText(CLSID_KitTestPage);

    ASSERT_EQ(S_OK, m_server.RegisterServer());
    // A null name stands for the key's default value. Only the filter has mapper rows; the page is
    // registered as a plain COM class.
    struct Value {
        std::wstring key;
        LPCWSTR name;
        std::wstring expected;
    } values[] = {
        {filterKey, nullptr, KIT_TEST_FILTER_NAME},
        {filterKey + L"\\InprocServer32", nullptr, path},
        {filterKey + L"\\InprocServer32", L"ThreadingModel", L"Both"},
        {pageKey, nullptr, KIT_TEST_PAGE_NAME},
        {pageKey + L"\\InprocServer32", nullptr, path},
        {pageKey + L"\\InprocServer32", L"ThreadingModel", L"Both"},
        {MapperKey(), L"FriendlyName", KIT_TEST_FILTER_NAME},
        {MapperKey(), L"CLSID", GuidText(CLSID_KitTestFilter)},
    };
    for (const Value& v : values) {
        EXPECT_EQ(v.expected, ReadString(v.key, v.name)) << std::string(v.key.begin(), v.key.end());
    }
    // The filter data holds the merit after its version.
    BYTE data[256];
    DWORD bytes = sizeof(data);
    ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_CLASSES_ROOT, MapperKey().c_str(), L"FilterData", RRF_RT_REG_BINARY,
                                          nullptr, data, &bytes));
    // Checked before the read below, which needs bytes 4 to 7; the buffer beyond the returned size
    // is not initialised.
    ASSERT_GE(bytes, 16u);
    DWORD merit;
    // Copied out of the byte buffer rather than read through a cast pointer, which would break the
    // aliasing rules.
    memcpy(&merit, data + 4, sizeof(merit));
    EXPECT_EQ(static_cast<DWORD>(KIT_TEST_MERIT), merit);
    EXPECT_EQ(1, MapperMatches());

    // Registering again replaces the entry rather than adding one.
    ASSERT_EQ(S_OK, m_server.RegisterServer());
    // A count is needed here: reading the keys again would look the same even if a second entry
    // had been added elsewhere.
    EXPECT_EQ(1, MapperMatches());

    ASSERT_EQ(S_OK, m_server.UnregisterServer());
    EXPECT_FALSE(KeyExists(filterKey));
    EXPECT_FALSE(KeyExists(pageKey));
    EXPECT_FALSE(KeyExists(MapperKey()));
    EXPECT_EQ(0, MapperMatches());

    // Removing what is not there is no failure.
    EXPECT_EQ(S_OK, m_server.UnregisterServer());
}

TEST_F(RegistrationTest, RegisteredFilterIsCreatedByClassIdThroughCom)
{
    ASSERT_EQ(S_OK, m_server.RegisterServer());
    IBaseFilter* pFilter = nullptr;
    // Unlike m_server.Create in the next test, this lets COM find the module through the registry,
    // so it works only if the class keys are right.
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_KitTestFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&pFilter)));
    CLSID clsid;
    EXPECT_EQ(S_OK, pFilter->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualCLSID(CLSID_KitTestFilter, clsid));
    // The filter must be gone before TearDown unregisters the server.
    EXPECT_EQ(0u, pFilter->Release());
}

TEST_F(RegistrationTest, FilterRegistersItselfThroughAMovieSetup)
{
    IBaseFilter* pFilter = nullptr;
    ASSERT_EQ(S_OK, m_server.Create(CLSID_KitTestFilter, IID_IBaseFilter, reinterpret_cast<void**>(&pFilter)));
    IAMovieSetup* pSetup = nullptr;
    ASSERT_EQ(S_OK, pFilter->QueryInterface(IID_IAMovieSetup, reinterpret_cast<void**>(&pSetup)));
    // The test filter keeps the kit's default: no setup data, nothing to register.
    EXPECT_EQ(S_FALSE, pSetup->Register());
    EXPECT_EQ(S_FALSE, pSetup->Unregister());
    EXPECT_FALSE(KeyExists(MapperKey()));
    pSetup->Release();
    // The setup interface counts on the filter itself, so zero is reached only because pSetup was
    // released first.
    EXPECT_EQ(0u, pFilter->Release());
}

} // namespace
