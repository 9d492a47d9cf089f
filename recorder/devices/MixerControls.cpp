#include "MixerControls.h"

#include "MixerApi.h"

namespace {

HMIXEROBJ AsObject(HMIXER mixer)
{
    return reinterpret_cast<HMIXEROBJ>(mixer);
}

// A request for one entry of size bytes per item of the multiplexer: one channel, as the
// multiplexer is uniform.
MIXERCONTROLDETAILS MultiplexerDetails(const MIXERCONTROLW& multiplexer, DWORD size, void* entries)
{
    MIXERCONTROLDETAILS details = {};
    details.cbStruct = sizeof(details);
    details.dwControlID = multiplexer.dwControlID;
    details.cChannels = 1;
    details.cMultipleItems = multiplexer.cMultipleItems;
    details.cbDetails = size;
    details.paDetails = entries;
    return details;
}

// The list text of the multiplexer's items; false when the driver gives none.
bool ReadMultiplexerListText(HMIXER mixer, const MIXERCONTROLW& multiplexer, MIXERCONTROLDETAILS_LISTTEXTW* texts)
{
    MIXERCONTROLDETAILS details = MultiplexerDetails(multiplexer, sizeof(*texts), texts);
    return MixerApi().MixerGetControlDetails(AsObject(mixer), &details,
                                             MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_LISTTEXT) ==
           MMSYSERR_NOERROR;
}

size_t LineWithId(const std::vector<MIXERLINEW>& sources, DWORD lineId)
{
    for (size_t i = 0; i < sources.size(); ++i) {
        if (sources[i].dwLineID == lineId)
            return i;
    }
    return kNoLine;
}

size_t LineAtSource(const std::vector<MIXERLINEW>& sources, DWORD sourceIndex)
{
    for (size_t i = 0; i < sources.size(); ++i) {
        if (sources[i].dwSource == sourceIndex)
            return i;
    }
    return kNoLine;
}

}  // namespace

bool ReadRecordingDestination(HMIXER mixer, MIXERLINEW* destination)
{
    *destination = {};
    destination->cbStruct = sizeof(*destination);
    destination->dwComponentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
    return MixerApi().MixerGetLineInfo(AsObject(mixer), destination,
                                       MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE) == MMSYSERR_NOERROR;
}

bool ReadControlByType(HMIXER mixer, DWORD lineId, DWORD type, MIXERCONTROLW* control)
{
    *control = {};
    control->cbStruct = sizeof(*control);
    MIXERLINECONTROLSW request = {};
    request.cbStruct = sizeof(request);
    request.dwLineID = lineId;
    request.dwControlType = type;
    request.cControls = 1;
    request.cbmxctrl = sizeof(*control);
    request.pamxctrl = control;
    return MixerApi().MixerGetLineControls(AsObject(mixer), &request,
                                           MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE) ==
           MMSYSERR_NOERROR;
}

bool ReadMultiplexerValues(HMIXER mixer, const MIXERCONTROLW& multiplexer, MIXERCONTROLDETAILS_BOOLEAN* values)
{
    MIXERCONTROLDETAILS details = MultiplexerDetails(multiplexer, sizeof(*values), values);
    return MixerApi().MixerGetControlDetails(AsObject(mixer), &details,
                                             MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE) ==
           MMSYSERR_NOERROR;
}

bool WriteMultiplexerValues(HMIXER mixer, const MIXERCONTROLW& multiplexer, MIXERCONTROLDETAILS_BOOLEAN* values)
{
    MIXERCONTROLDETAILS details = MultiplexerDetails(multiplexer, sizeof(*values), values);
    return MixerApi().MixerSetControlDetails(AsObject(mixer), &details,
                                             MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE) ==
           MMSYSERR_NOERROR;
}

std::vector<size_t> MultiplexerItemLines(HMIXER mixer, const MIXERCONTROLW& multiplexer,
                                         const std::vector<MIXERLINEW>& sources)
{
    const DWORD items = multiplexer.cMultipleItems;
    if (items > kMultiplexerItems)
        return std::vector<size_t>(items, kNoLine);
    MIXERCONTROLDETAILS_LISTTEXTW texts[kMultiplexerItems] = {};
    const bool listed = ReadMultiplexerListText(mixer, multiplexer, texts);
    std::vector<size_t> lines(items, kNoLine);
    for (DWORD item = 0; item < items; ++item) {
        if (listed)
            lines[item] = LineWithId(sources, texts[item].dwParam1);
        if (lines[item] == kNoLine)
            lines[item] = LineAtSource(sources, items - 1 - item);
    }
    return lines;
}
