/*
 * Passes each call of the mixer interface straight to its winmm function, with arguments and
 * result code untouched. The class keeps no state, so whoever opens a handle through it must also
 * close it through it.
 */
#include "WinmmMixerApi.h"

UINT CWinmmMixerApi::WaveInGetNumDevs()
{
    return waveInGetNumDevs();
}

MMRESULT CWinmmMixerApi::WaveInGetDevCaps(UINT_PTR deviceId, WAVEINCAPSW* caps, UINT size)
{
    // The W form is named outright because caps is the wide structure, whether or not UNICODE is
    // defined.
    return waveInGetDevCapsW(deviceId, caps, size);
}

MMRESULT CWinmmMixerApi::WaveInOpen(HWAVEIN* waveIn, UINT deviceId, const WAVEFORMATEX* format,
                                    DWORD_PTR callback, DWORD_PTR instance, DWORD flags)
{
    return waveInOpen(waveIn, deviceId, format, callback, instance, flags);
}

MMRESULT CWinmmMixerApi::WaveInClose(HWAVEIN waveIn)
{
    return waveInClose(waveIn);
}

UINT CWinmmMixerApi::MixerGetNumDevs()
{
    return mixerGetNumDevs();
}

MMRESULT CWinmmMixerApi::MixerGetID(HMIXEROBJ object, UINT* mixerId, DWORD flags)
{
    // flags tell winmm how to read object: as a handle, or as a device id cast to the handle type.
    return mixerGetID(object, mixerId, flags);
}

MMRESULT CWinmmMixerApi::MixerOpen(HMIXER* mixer, UINT mixerId, DWORD_PTR callback, DWORD_PTR instance,
                                   DWORD flags)
{
    return mixerOpen(mixer, mixerId, callback, instance, flags);
}

MMRESULT CWinmmMixerApi::MixerClose(HMIXER mixer)
{
    return mixerClose(mixer);
}

MMRESULT CWinmmMixerApi::MixerGetLineInfo(HMIXEROBJ mixer, MIXERLINEW* line, DWORD flags)
{
    return mixerGetLineInfoW(mixer, line, flags);
}

MMRESULT CWinmmMixerApi::MixerGetLineControls(HMIXEROBJ mixer, MIXERLINECONTROLSW* controls, DWORD flags)
{
    return mixerGetLineControlsW(mixer, controls, flags);
}

MMRESULT CWinmmMixerApi::MixerGetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags)
{
    return mixerGetControlDetailsW(mixer, details, flags);
}

MMRESULT CWinmmMixerApi::MixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags)
{
    // Setting passes no text, so winmm has a single form of this function, unlike the W call used
    // for reading.
    return mixerSetControlDetails(mixer, details, flags);
}
