#include "StereoMixSetup.h"

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <initializer_list>
#include <vector>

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
    size_t line;  // in the destination's source lines as read
    const wchar_t* name;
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
size_t ChooseAnalogLine(const AnalogLine* lines, DWORD count)
{
    for (const wchar_t* word : {L"STEREO", L"MONO"}) {
        for (DWORD i = 0; i < count; ++i) {
            if (NameContains(lines[i].name, word))
                return lines[i].line;
        }
    }
    return lines[0].line;
}

// The destination's source lines that can be read, in order.
std::vector<MIXERLINEW> ReadSourceLines(HMIXER mixer, const MIXERLINEW& destination)
{
    std::vector<MIXERLINEW> sources;
    for (DWORD index = 0; index < destination.cConnections; ++index) {
        MIXERLINEW source = {};
        source.cbStruct = sizeof(source);
        source.dwDestination = destination.dwDestination;
        source.dwSource = index;
        if (MixerApi().MixerGetLineInfo(reinterpret_cast<HMIXEROBJ>(mixer), &source,
                                        MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_SOURCE) == MMSYSERR_NOERROR)
            sources.push_back(source);
    }
    return sources;
}

// The source line to record the playback mix from: the first wave-out line, else an analog
// line. False when there is neither.
bool FindMixSource(const std::vector<MIXERLINEW>& sources, size_t* chosen)
{
    AnalogLine analog[kTableSize] = {};
    DWORD analogCount = 0;
    for (size_t i = 0; i < sources.size(); ++i) {
        const MIXERLINEW& source = sources[i];
        if (source.dwComponentType == MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT) {
            *chosen = i;
            return true;
        }
        if (source.dwComponentType == MIXERLINE_COMPONENTTYPE_SRC_ANALOG && analogCount < kTableSize)
            analog[analogCount++] = {i, source.szName};
    }
    if (analogCount == 0)
        return false;
    *chosen = ChooseAnalogLine(analog, analogCount);
    return true;
}

// Sets the destination's multiplexer to the one item that selects the chosen source line.
bool SwitchMultiplexer(HMIXER mixer, const MIXERLINEW& destination, const std::vector<MIXERLINEW>& sources,
                       size_t chosen)
{
    MIXERCONTROLW multiplexer;
    if (!ReadControlByType(mixer, destination.dwLineID, MIXERCONTROL_CONTROLTYPE_MUX, &multiplexer))
        return false;
    const std::vector<size_t> itemLines = MultiplexerItemLines(mixer, multiplexer, sources);
    const auto item = std::find(itemLines.begin(), itemLines.end(), chosen);
    if (item == itemLines.end())
        return false;

    MIXERCONTROLDETAILS_BOOLEAN values[kMultiplexerItems] = {};
    if (!ReadMultiplexerValues(mixer, multiplexer, values))
        return false;
    for (DWORD i = 0; i < multiplexer.cMultipleItems; ++i)
        values[i].fValue = 0;
    values[item - itemLines.begin()].fValue = 1;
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
        std::vector<MIXERLINEW> sources;
        if (ReadRecordingDestination(mixer, &destination))
            sources = ReadSourceLines(mixer, destination);
        size_t chosen = 0;
        if (!FindMixSource(sources, &chosen)) {
            api.MixerClose(mixer);
            continue;
        }
        // This mixer is the one: whatever happens now, no other mixer is tried.
        const bool switched = SwitchMultiplexer(mixer, destination, sources, chosen);
        if (!switched)
            AfxMessageBox(kSwitchFailed, MB_OK);
        api.MixerClose(mixer);
        return switched ? 1 : 0;
    }
    AfxMessageBox(kNoMixLine, MB_OK);
    return 1;
}
