#include "MixerControls.h"

#include "MixerApi.h"

namespace {

HMIXEROBJ AsObject(HMIXER mixer)
{
    return reinterpret_cast<HMIXEROBJ>(mixer);
}

MIXERCONTROLDETAILS MultiplexerDetails(const MIXERCONTROLW& multiplexer, MIXERCONTROLDETAILS_BOOLEAN* values)
{
    MIXERCONTROLDETAILS details = {};
    details.cbStruct = sizeof(details);
    details.dwControlID = multiplexer.dwControlID;
    details.cChannels = 1;
    details.cMultipleItems = multiplexer.cMultipleItems;
    details.cbDetails = sizeof(MIXERCONTROLDETAILS_BOOLEAN);
    details.paDetails = values;
    return details;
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
    MIXERCONTROLDETAILS details = MultiplexerDetails(multiplexer, values);
    return MixerApi().MixerGetControlDetails(AsObject(mixer), &details,
                                             MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE) ==
           MMSYSERR_NOERROR;
}

bool WriteMultiplexerValues(HMIXER mixer, const MIXERCONTROLW& multiplexer, MIXERCONTROLDETAILS_BOOLEAN* values)
{
    MIXERCONTROLDETAILS details = MultiplexerDetails(multiplexer, values);
    return MixerApi().MixerSetControlDetails(AsObject(mixer), &details,
                                             MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE) ==
           MMSYSERR_NOERROR;
}
