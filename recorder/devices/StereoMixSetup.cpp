#include "StereoMixSetup.h"

#include <windows.h>
#include <mmsystem.h>

#include <cwchar>
#include <cwctype>
#include <initializer_list>

#include "MixerApi.h"
#include "MixerControls.h"
#include "afxmsgbox.h"

namespace {

const wchar_t kNoMixer[] = L"没有找到混音设备,请手工选择录音设备的混音输出!";
const wchar_t kNoMixLine[] = L"没有找到录音设备的混音输出,请手工选择!";
const wchar_t kSwitchFailed[] = L"无法选中波形混音输出,请从控制面板中手工设置混音输出为录音设备!";

// Analog lines beyond this many are not considered.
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
    MIXERCONTROLW multiplexer;
    if (!ReadControlByType(mixer, destination.dwLineID, MIXERCONTROL_CONTROLTYPE_MUX, &multiplexer))
        return false;
    const DWORD items = multiplexer.cMultipleItems;
    if (items > kMultiplexerItems || sourceIndex >= items)
        return false;

    MIXERCONTROLDETAILS_BOOLEAN values[kMultiplexerItems] = {};
    if (!ReadMultiplexerValues(mixer, multiplexer, values))
        return false;
    for (DWORD i = 0; i < items; ++i)
        values[i].fValue = 0;
    values[items - 1 - sourceIndex].fValue = 1;
    return WriteMultiplexerValues(mixer, multiplexer, values);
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
        MIXERLINEW destination;
        DWORD sourceIndex = 0;
        if (!ReadRecordingDestination(mixer, &destination) || !FindMixSource(mixer, destination, &sourceIndex)) {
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
