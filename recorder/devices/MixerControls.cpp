#include "MixerControls.h"

#include <algorithm>
#include <utility>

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

// Whether the items that name their lines list them in source order: true when those lines'
// source indexes rise from item to item, or when the one item naming a line stands at that
// line's place in source order and not at its place in reverse order; false otherwise (the
// reverse order that drivers use when they name nothing).
bool NamedItemsFollowSourceOrder(const std::vector<size_t>& lines, const std::vector<MIXERLINEW>& sources)
{
    const size_t items = lines.size();
    std::vector<std::pair<size_t, DWORD>> named; // item, source index of its line
    for (size_t item = 0; item < items; ++item) {
        if (lines[item] != kNoLine)
            named.emplace_back(item, sources[lines[item]].dwSource);
    }
    if (named.size() == 1) {
        const size_t item = named[0].first;
        const DWORD source = named[0].second;
        return source == item && source != items - 1 - item;
    }
    for (size_t i = 1; i < named.size(); ++i) {
        if (named[i].second < named[i - 1].second)
            return false;
    }
    return true;
}

// Gives each item without a line one of the lines that no item names, in the order that the
// items naming lines follow.
void AssignUnnamedItems(std::vector<size_t>& lines, const std::vector<MIXERLINEW>& sources)
{
    std::vector<size_t> unnamed;
    for (size_t line = 0; line < sources.size(); ++line) {
        if (std::find(lines.begin(), lines.end(), line) == lines.end())
            unnamed.push_back(line);
    }
    const bool sourceOrder = NamedItemsFollowSourceOrder(lines, sources);
    std::sort(unnamed.begin(), unnamed.end(), [&](size_t a, size_t b) {
        return sourceOrder ? sources[a].dwSource < sources[b].dwSource : sources[a].dwSource > sources[b].dwSource;
    });
    auto next = unnamed.begin();
    for (size_t& line : lines) {
        if (line == kNoLine && next != unnamed.end())
            line = *next++;
    }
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
    std::vector<size_t> lines(items, kNoLine);
    if (ReadMultiplexerListText(mixer, multiplexer, texts)) {
        for (DWORD item = 0; item < items; ++item)
            lines[item] = LineWithId(sources, texts[item].dwParam1);
    }
    if (std::any_of(lines.begin(), lines.end(), [](size_t line) { return line != kNoLine; })) {
        AssignUnnamedItems(lines, sources);
        return lines;
    }
    // No item names its line: the items are taken by their places, in the reverse order of
    // the source lines.
    for (DWORD item = 0; item < items; ++item)
        lines[item] = LineAtSource(sources, items - 1 - item);
    return lines;
}
