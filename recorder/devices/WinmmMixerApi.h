/*
 * Declares the IMixerApi implementation that reaches the machine's real devices. It adds no
 * members of its own, so one instance can serve callers that know only the interface.
 */
#pragma once
// The mixer interface over the system's winmm functions.

#include "MixerApi.h"

class CWinmmMixerApi : public IMixerApi {
public:
    UINT WaveInGetNumDevs() override;
    // size is the byte size of the structure behind caps, which tells winmm how much it may fill.
    MMRESULT WaveInGetDevCaps(UINT_PTR deviceId, WAVEINCAPSW* caps, UINT size) override;
    MMRESULT WaveInOpen(HWAVEIN* waveIn, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                        DWORD_PTR instance, DWORD flags) override;
    MMRESULT WaveInClose(HWAVEIN waveIn) override;

    UINT MixerGetNumDevs() override;
    MMRESULT MixerGetID(HMIXEROBJ object, UINT* mixerId, DWORD flags) override;
    MMRESULT MixerOpen(HMIXER* mixer, UINT mixerId, DWORD_PTR callback, DWORD_PTR instance,
                       DWORD flags) override;
    // Takes a handle that MixerOpen gave out; after success it must not be used again.
    MMRESULT MixerClose(HMIXER mixer) override;
    MMRESULT MixerGetLineInfo(HMIXEROBJ mixer, MIXERLINEW* line, DWORD flags) override;
    MMRESULT MixerGetLineControls(HMIXEROBJ mixer, MIXERLINECONTROLSW* controls, DWORD flags) override;
    MMRESULT MixerGetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags) override;
    MMRESULT MixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags) override;
};
