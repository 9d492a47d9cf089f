#pragma once
// The waveIn and audio-mixer calls of the device code, behind one narrow interface. The
// program uses the system's winmm (CWinmmMixerApi); a test installs a mixer of its own to
// play layouts that the machine's sound devices do not have. Every operation has the
// meaning, arguments and results of the winmm function of the same name.

#include <windows.h>
#include <mmsystem.h>

class IMixerApi {
public:
    virtual ~IMixerApi() = default;

    virtual UINT WaveInGetNumDevs() = 0;
    virtual MMRESULT WaveInGetDevCaps(UINT_PTR deviceId, WAVEINCAPSW* caps, UINT size) = 0;
    virtual MMRESULT WaveInOpen(HWAVEIN* waveIn, UINT deviceId, const WAVEFORMATEX* format,
                                DWORD_PTR callback, DWORD_PTR instance, DWORD flags) = 0;
    virtual MMRESULT WaveInClose(HWAVEIN waveIn) = 0;

    virtual UINT MixerGetNumDevs() = 0;
    virtual MMRESULT MixerGetID(HMIXEROBJ object, UINT* mixerId, DWORD flags) = 0;
    virtual MMRESULT MixerOpen(HMIXER* mixer, UINT mixerId, DWORD_PTR callback, DWORD_PTR instance,
                               DWORD flags) = 0;
    virtual MMRESULT MixerClose(HMIXER mixer) = 0;
    virtual MMRESULT MixerGetLineInfo(HMIXEROBJ mixer, MIXERLINEW* line, DWORD flags) = 0;
    virtual MMRESULT MixerGetLineControls(HMIXEROBJ mixer, MIXERLINECONTROLSW* controls, DWORD flags) = 0;
    virtual MMRESULT MixerGetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags) = 0;
    virtual MMRESULT MixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags) = 0;
};

// The mixer interface the device code uses: the one installed last, else the system's.
IMixerApi& MixerApi();

// Makes api (null: the system's) the one MixerApi returns and gives back the previous one
// (null when it was the system's). Install before the device code runs, not during.
IMixerApi* InstallMixerApi(IMixerApi* api);
