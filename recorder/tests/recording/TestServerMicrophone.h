#pragma once
// The capture test server's filters as audio capture devices for one test, with an inventory
// that holds one microphone-only device named after one filter's instance: the window then
// records from that filter alone.

#include <gtest/gtest.h>

#include <windows.h>

#include "CaptureTestIds.h"
#include "ScriptedMixer.h"
#include "TempFolder.h"

// Calls an entry point of the capture test server beside the test.
inline HRESULT CallCaptureServer(const char* entry)
{
    const HMODULE server = LoadLibraryW(L"CaptureTestServer.dll");
    if (!server)
        return E_FAIL;
    const auto call = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void (*)()>(GetProcAddress(server, entry)));
    return call ? call() : E_FAIL;
}

class TestServerMicrophone : public ::testing::Test {
protected:
    explicit TestServerMicrophone(const wchar_t* instance) : m_instance(instance) {}

    void SetUp() override
    {
        ASSERT_EQ(CallCaptureServer("DllRegisterServer"), S_OK);
        ScriptedWaveIn device;
        device.name = m_instance;
        device.mixerId = 0;
        m_mixer.waveIns = {device};
        ScriptedMixerDevice microphoneOnly;
        microphoneOnly.sources.push_back(ScriptedSource(1, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, L"Mic"));
        m_mixer.mixers = {microphoneOnly};
    }
    void TearDown() override { CallCaptureServer("DllUnregisterServer"); }

    const wchar_t* m_instance;
    ScriptedMixer m_mixer;
    TempFolder m_folder;
};
