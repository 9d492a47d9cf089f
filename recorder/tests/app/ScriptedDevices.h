#pragma once
// A sound system of scripted recording devices, installed for the device code while the
// object lives: device k is a waveIn device named "Scripted k" whose mixer's recording
// destination has lineCounts[k] microphone lines ("Mic 0", "Mic 1", ...), without controls.

#include <windows.h>
#include <mmsystem.h>

#include <string>
#include <vector>

#include "MixerApi.h"

class ScriptedDevices : public IMixerApi {
public:
    explicit ScriptedDevices(std::vector<int> lineCounts);
    ~ScriptedDevices() override;
    ScriptedDevices(const ScriptedDevices&) = delete;
    ScriptedDevices& operator=(const ScriptedDevices&) = delete;

    static std::wstring Name(size_t device) { return L"Scripted " + std::to_wstring(device); }

    UINT WaveInGetNumDevs() override;
    MMRESULT WaveInGetDevCaps(UINT_PTR deviceId, WAVEINCAPSW* caps, UINT size) override;
    MMRESULT WaveInOpen(HWAVEIN* waveIn, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                        DWORD_PTR instance, DWORD flags) override;
    MMRESULT WaveInClose(HWAVEIN waveIn) override;
    UINT MixerGetNumDevs() override;
    MMRESULT MixerGetID(HMIXEROBJ object, UINT* mixerId, DWORD flags) override;
    MMRESULT MixerOpen(HMIXER* mixer, UINT mixerId, DWORD_PTR callback, DWORD_PTR instance, DWORD flags) override;
    MMRESULT MixerClose(HMIXER mixer) override;
    MMRESULT MixerGetLineInfo(HMIXEROBJ mixer, MIXERLINEW* line, DWORD flags) override;
    MMRESULT MixerGetLineControls(HMIXEROBJ mixer, MIXERLINECONTROLSW* controls, DWORD flags) override;
    MMRESULT MixerGetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags) override;
    MMRESULT MixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags) override;

private:
    // Handles are the device index plus one; a mixer's id is its device's index.
    bool DeviceOf(const void* handle, size_t* device) const;

    std::vector<int> m_lineCounts;
    IMixerApi* m_previous;
};
