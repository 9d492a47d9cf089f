/*
 * Answers the wave-in and mixer calls from one list of line counts, whose index serves as device
 * number and mixer id alike. The constructor puts the object in place with InstallMixerApi and
 * keeps what that returns for the destructor to put back. Opening only computes a handle from the
 * index and records nothing, so closing has nothing to undo. Later calls turn the handle back into
 * an index through DeviceOf.
 */
#include "ScriptedDevices.h"

#include <cwchar>

ScriptedDevices::ScriptedDevices(std::vector<int> lineCounts)
    : m_lineCounts(std::move(lineCounts)), m_previous(InstallMixerApi(this))
{
}

ScriptedDevices::~ScriptedDevices()
{
    // Objects that overlap in time must go in reverse order of creation, or this puts back the
    // wrong one.
    InstallMixerApi(m_previous);
}

// Leaves *device untouched when it returns false. With two devices, handles 1 and 2 give indexes 0
// and 1, while null and 3 are refused.
bool ScriptedDevices::DeviceOf(const void* handle, size_t* device) const
{
    const auto value = reinterpret_cast<UINT_PTR>(handle);
    if (value == 0 || value > m_lineCounts.size())
        return false;
    *device = value - 1;
    return true;
}

UINT ScriptedDevices::WaveInGetNumDevs()
{
    return static_cast<UINT>(m_lineCounts.size());
}

MMRESULT ScriptedDevices::WaveInGetDevCaps(UINT_PTR deviceId, WAVEINCAPSW* caps, UINT)
{
    if (deviceId >= m_lineCounts.size())
        return MMSYSERR_BADDEVICEID;
    *caps = WAVEINCAPSW();
    // wcsncpy adds no terminator when it cuts a name, so the last character stays the zero set by
    // the line above.
    wcsncpy(caps->szPname, Name(deviceId).c_str(), MAXPNAMELEN - 1);
    return MMSYSERR_NOERROR;
}

MMRESULT ScriptedDevices::WaveInOpen(HWAVEIN* waveIn, UINT deviceId, const WAVEFORMATEX*, DWORD_PTR, DWORD_PTR, DWORD)
{
    if (deviceId >= m_lineCounts.size())
        return MMSYSERR_BADDEVICEID;
    *waveIn = reinterpret_cast<HWAVEIN>(static_cast<UINT_PTR>(deviceId) + 1);
    return MMSYSERR_NOERROR;
}

MMRESULT ScriptedDevices::WaveInClose(HWAVEIN)
{
    return MMSYSERR_NOERROR;
}

UINT ScriptedDevices::MixerGetNumDevs()
{
    return static_cast<UINT>(m_lineCounts.size());
}

// The flags can be ignored because wave-in and mixer handles of a device have the same value.
MMRESULT ScriptedDevices::MixerGetID(HMIXEROBJ object, UINT* mixerId, DWORD)
{
    size_t device = 0;
    if (!DeviceOf(object, &device))
        return MMSYSERR_INVALHANDLE;
    *mixerId = static_cast<UINT>(device);
    return MMSYSERR_NOERROR;
}

MMRESULT ScriptedDevices::MixerOpen(HMIXER* mixer, UINT mixerId, DWORD_PTR, DWORD_PTR, DWORD)
{
    if (mixerId >= m_lineCounts.size())
        return MMSYSERR_BADDEVICEID;
    *mixer = reinterpret_cast<HMIXER>(static_cast<UINT_PTR>(mixerId) + 1);
    return MMSYSERR_NOERROR;
}

MMRESULT ScriptedDevices::MixerClose(HMIXER)
{
    return MMSYSERR_NOERROR;
}

MMRESULT ScriptedDevices::MixerGetLineInfo(HMIXEROBJ mixer, MIXERLINEW* line, DWORD flags)
{
    size_t device = 0;
    if (!DeviceOf(mixer, &device))
        return MMSYSERR_INVALHANDLE;
    const DWORD query = flags & MIXER_GETLINEINFOF_QUERYMASK;
    if (query == MIXER_GETLINEINFOF_COMPONENTTYPE || query == MIXER_GETLINEINFOF_DESTINATION) {
        line->dwDestination = 0;
        // Source lines use their index as id, and an int count keeps those below this value.
        line->dwLineID = 0xFFFF0000;
        line->dwComponentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
        line->cConnections = static_cast<DWORD>(m_lineCounts[device]);
        line->cChannels = 1;
        wcscpy(line->szShortName, L"Recording");
        wcscpy(line->szName, L"Recording");
        return MMSYSERR_NOERROR;
    }
    // dwSource is the caller's input: with two lines, 0 and 1 are answered and 2 gets
    // MIXERR_INVALLINE.
    if (query == MIXER_GETLINEINFOF_SOURCE && line->dwSource < static_cast<DWORD>(m_lineCounts[device])) {
        const std::wstring name = L"Mic " + std::to_wstring(line->dwSource);
        line->dwLineID = line->dwSource;
        line->dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
        line->cChannels = 1;
        line->cControls = 0;
        // At most 14 characters ("Mic " and ten digits), which fits the 16 of szShortName.
        wcscpy(line->szShortName, name.c_str());
        wcscpy(line->szName, name.c_str());
        return MMSYSERR_NOERROR;
    }
    return MIXERR_INVALLINE;
}

MMRESULT ScriptedDevices::MixerGetLineControls(HMIXEROBJ, MIXERLINECONTROLSW*, DWORD)
{
    return MIXERR_INVALCONTROL;
}

MMRESULT ScriptedDevices::MixerGetControlDetails(HMIXEROBJ, MIXERCONTROLDETAILS*, DWORD)
{
    return MIXERR_INVALCONTROL;
}

MMRESULT ScriptedDevices::MixerSetControlDetails(HMIXEROBJ, MIXERCONTROLDETAILS*, DWORD)
{
    return MIXERR_INVALCONTROL;
}
