#include "StereoMixSetup.h"

#include <windows.h>
#include <mmsystem.h>

#include <cwchar>
#include <cwctype>
#include <initializer_list>

#include "MixerApi.h"
#include "afxmsgbox.h"

namespace {

const wchar_t kNoMixer[] = L"没有找到混音设备,请手工选择录音设备的混音输出!";
const wchar_t kNoMixLine[] = L"没有找到录音设备的混音输出,请手工选择!";
const wchar_t kSwitchFailed[] = L"无法选中波形混音输出,请从控制面板中手工设置混音输出为录音设备!";

// The tables hold this many analog lines and multiplexer items. Analog lines beyond it are
// not considered; a multiplexer with more items cannot be switched.
const DWORD kTableSize = 8;

struct AnalogLine {
    DWORD sourceIndex;
    wchar_t name[MIXER_LONG_NAME_CHARS];
};

bool NameContains(const wchar_t* name, const wchar_t* word)
{
    wchar_t upper[MIXER_LONG_NAME_CHARS] = {};
    for (size_t i = 0; i + 1 < MIXER_LONG_NAME_CHARS && name[i]; ++i)
        upper[i] = static_cast<wchar_t>(towupper(name[i]));
    return wcsstr(upper, word) != nullptr;
}

// The analog line to record the playback mix from: the first stereo mix, else the first mono
// mix, else the first analog line.
DWORD ChooseAnalogLine(const AnalogLine* lines, DWORD count)
{
    for (const wchar_t* word : {L"STEREO", L"MONO"}) {
        for (DWORD i = 0; i < count; ++i) {
            if (NameContains(lines[i].name, word))
                return lines[i].sourceIndex;
        }
    }
    return lines[0].sourceIndex;
}

// Finds the recording source to switch to on one open mixer: the first wave-out line, else
// an analog line. False when the mixer has neither.
bool FindMixSource(HMIXER mixer, const MIXERLINEW& destination, DWORD* sourceIndex)
{
    IMixerApi& api = MixerApi();
    AnalogLine analog[kTableSize] = {};
    DWORD analogCount = 0;
    for (DWORD index = 0; index < destination.cConnections; ++index) {
        MIXERLINEW source = {};
        source.cbStruct = sizeof(source);
        source.dwDestination = destination.dwDestination;
        source.dwSource = index;
        if (api.MixerGetLineInfo(reinterpret_cast<HMIXEROBJ>(mixer), &source,
                                 MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_SOURCE) != MMSYSERR_NOERROR)
            continue;
        if (source.dwComponentType == MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT) {
            *sourceIndex = index;
            return true;
        }
        if (source.dwComponentType == MIXERLINE_COMPONENTTYPE_SRC_ANALOG && analogCount < kTableSize) {
            AnalogLine& entry = analog[analogCount++];
            entry.sourceIndex = index;
            wcsncpy(entry.name, source.szName, MIXER_LONG_NAME_CHARS - 1);
        }
    }
    if (analogCount == 0)
        return false;
    *sourceIndex = ChooseAnalogLine(analog, analogCount);
    return true;
}

// Sets the destination's multiplexer to the item of sourceIndex; the multiplexer lists its
// items in the reverse order of the source lines.
bool SwitchMultiplexer(HMIXER mixer, const MIXERLINEW& destination, DWORD sourceIndex)
{
    IMixerApi& api = MixerApi();
    const HMIXEROBJ object = reinterpret_cast<HMIXEROBJ>(mixer);
    MIXERCONTROLW multiplexer = {};
    multiplexer.cbStruct = sizeof(multiplexer);
    MIXERLINECONTROLSW request = {};
    request.cbStruct = sizeof(request);
    request.dwLineID = destination.dwLineID;
    request.dwControlType = MIXERCONTROL_CONTROLTYPE_MUX;
    request.cControls = 1;
    request.cbmxctrl = sizeof(multiplexer);
    request.pamxctrl = &multiplexer;
    if (api.MixerGetLineControls(object, &request, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE) !=
        MMSYSERR_NOERROR)
        return false;
    const DWORD items = multiplexer.cMultipleItems;
    if (items > kTableSize || sourceIndex >= items)
        return false;

    MIXERCONTROLDETAILS_BOOLEAN values[kTableSize] = {};
    MIXERCONTROLDETAILS details = {};
    details.cbStruct = sizeof(details);
    details.dwControlID = multiplexer.dwControlID;
    details.cChannels = 1;
    details.cMultipleItems = items;
    details.cbDetails = sizeof(MIXERCONTROLDETAILS_BOOLEAN);
    details.paDetails = values;
    if (api.MixerGetControlDetails(object, &details, MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE) !=
        MMSYSERR_NOERROR)
        return false;
    for (DWORD i = 0; i < items; ++i)
        values[i].fValue = 0;
    values[items - 1 - sourceIndex].fValue = 1;
    return api.MixerSetControlDetails(object, &details, MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE) ==
           MMSYSERR_NOERROR;
}

}  // namespace

int SelectStereoMixSource()
{
    IMixerApi& api = MixerApi();
    const UINT mixers = api.MixerGetNumDevs();
    if (mixers == 0) {
        AfxMessageBox(kNoMixer, MB_OK);
        return 1;
    }
    for (UINT mixerId = 0; mixerId < mixers; ++mixerId) {
        HMIXER mixer = nullptr;
        if (api.MixerOpen(&mixer, mixerId, 0, 0, MIXER_OBJECTF_MIXER) != MMSYSERR_NOERROR)
            continue;
        MIXERLINEW destination = {};
        destination.cbStruct = sizeof(destination);
        destination.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
        DWORD sourceIndex = 0;
        if (api.MixerGetLineInfo(reinterpret_cast<HMIXEROBJ>(mixer), &destination,
                                 MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE) != MMSYSERR_NOERROR ||
            !FindMixSource(mixer, destination, &sourceIndex)) {
            api.MixerClose(mixer);
            continue;
        }
        // This mixer is the one: whatever happens now, no other mixer is tried.
        const bool switched = SwitchMultiplexer(mixer, destination, sourceIndex);
        if (!switched)
            AfxMessageBox(kSwitchFailed, MB_OK);
        api.MixerClose(mixer);
        return switched ? 1 : 0;
    }
    AfxMessageBox(kNoMixLine, MB_OK);
    return 1;
}
