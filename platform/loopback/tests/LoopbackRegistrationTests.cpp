// Registration by regsvr32 as an installer runs it: the source is then listed among the
// audio capture devices as "virtual-audio-capturer", and its display name binds to it.

#include <gtest/gtest.h>

#include <streams.h>

#include <string>
#include <vector>

#include "GraphTesting.h"
#include "LoopbackIds.h"
#include "LoopbackTesting.h"

namespace {

// The display names of the audio capture devices listed under that friendly name.
std::vector<std::wstring> CaptureDevicesNamed(LPCWSTR friendlyName)
{
    std::vector<std::wstring> names;
    ICreateDevEnum* pDevEnum = nullptr;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(&pDevEnum)))) {
        return names;
    }
    IEnumMoniker* pEnum = nullptr;
    if (pDevEnum->CreateClassEnumerator(CLSID_AudioInputDeviceCategory, &pEnum, 0) == S_OK) {
        ForEachMoniker(pEnum, [&](IMoniker* pMoniker) {
            LPOLESTR displayName = nullptr;
            if (MonikerString(pMoniker, L"FriendlyName") == friendlyName &&
                SUCCEEDED(pMoniker->GetDisplayName(nullptr, nullptr, &displayName))) {
                names.push_back(displayName);
                CoTaskMemFree(displayName);
            }
        });
    }
    pDevEnum->Release();
    return names;
}

int Regsvr32(const std::wstring& switches)
{
    return RunProgram(L"regsvr32.exe " + switches + L" \"" + LoopbackLibrary::Path() + L"\"");
}

class LoopbackRegistrationTest : public ::testing::Test {
protected:
    // Leaves the machine registered as it found it.
    void SetUp() override { m_wasRegistered = !CaptureDevicesNamed(VIRTUAL_AUDIO_CAPTURER_NAME).empty(); }
    void TearDown() override { Regsvr32(m_wasRegistered ? L"/s" : L"/s /u"); }

    ComApartment m_com;
    bool m_wasRegistered = false;
};

TEST_F(LoopbackRegistrationTest, Regsvr32ListsTheSourceAmongAudioCaptureDevicesAndUnregisterRemovesIt)
{
    ASSERT_EQ(0, Regsvr32(L"/s"));
    // Registering again replaces the entry.
    ASSERT_EQ(0, Regsvr32(L"/s"));
    const std::vector<std::wstring> names = CaptureDevicesNamed(VIRTUAL_AUDIO_CAPTURER_NAME);
    ASSERT_EQ(1u, names.size());
    const std::wstring prefix = L"@device:sw:{33D9A762-90C8-11D0-BD43-00A0C911CE86}\\";
    EXPECT_EQ(prefix, names[0].substr(0, prefix.size()));

    // As a host binds a device it chose by name.
    IBindCtx* pContext = nullptr;
    ASSERT_EQ(S_OK, CreateBindCtx(0, &pContext));
    IMoniker* pMoniker = nullptr;
    ULONG eaten = 0;
    HRESULT hr = MkParseDisplayName(pContext, names[0].c_str(), &eaten, &pMoniker);
    pContext->Release();
    ASSERT_EQ(S_OK, hr);
    IBaseFilter* pFilter = nullptr;
    hr = pMoniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&pFilter));
    pMoniker->Release();
    ASSERT_EQ(S_OK, hr);
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(S_OK, pFilter->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualCLSID(CLSID_VirtualAudioCapturer, clsid));
    IPin* pPin = PinById(pFilter, L"Capture");
    EXPECT_NE(nullptr, pPin);
    if (pPin != nullptr) {
        pPin->Release();
    }
    pFilter->Release();

    ASSERT_EQ(0, Regsvr32(L"/s /u"));
    EXPECT_TRUE(CaptureDevicesNamed(VIRTUAL_AUDIO_CAPTURER_NAME).empty());
    // Removing what is not there is no failure.
    EXPECT_EQ(0, Regsvr32(L"/s /u"));
}

} // namespace
