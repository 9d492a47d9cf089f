/*
 * Answers the waveIn and mixer calls from the scripted waveIns and mixers vectors. Construction
 * installs the object as the current mixer interface. Opening a device gives out a made-up handle
 * and files it in a map with the device's index; later mixer calls go through OpenMixer, which
 * turns the handle back into the scripted mixer. Reads and writes of control values share
 * ControlValues, so a written value is what the next read returns. Requests are logged on the way,
 * and the open-handle maps show what was never closed.
 */
#include "ScriptedMixer.h"

#include <algorithm>
#include <cwchar>

namespace {

// Copies text into a fixed array the way a careless driver would: cut to the array, and
// terminated only when there is room.
template <size_t N>
void FillName(wchar_t (&target)[N], const std::wstring& text)
{
    // A 20-character text in a 16-character array keeps its first 16 and has no terminator; a
    // 16-character text fits whole but has none either.
    const size_t count = std::min(text.size(), N);
    std::fill(std::begin(target), std::end(target), L'\0');
    std::copy_n(text.begin(), count, target);
}

// The figures must agree with one another: 2 channels of 16 bits make a block of 4 bytes, and
// 44100 blocks a second make 176400 bytes. A format with one field off is refused.
bool IsCaptureFormat(const WAVEFORMATEX* format)
{
    return format && format->wFormatTag == WAVE_FORMAT_PCM && format->nChannels == 2 &&
           format->nSamplesPerSec == 44100 && format->nAvgBytesPerSec == 176400 && format->nBlockAlign == 4 &&
           format->wBitsPerSample == 16 && format->cbSize == 0;
}

// The object-type bits of a mixer call's flags, handle bit included.
const DWORD kObjectTypeMask = 0xF0000000;

bool HandleFlags(DWORD flags)
{
    // Compares the whole type field instead of testing the handle bit, because the flags for
    // waveIn, waveOut and MIDI handles carry that bit as well.
    return (flags & kObjectTypeMask) == MIXER_OBJECTF_HMIXER;
}

void FillSource(MIXERLINEW* line, const ScriptedLine& source, DWORD index)
{
    // Saved first because clearing the record would wipe the caller's structure size.
    const DWORD size = line->cbStruct;
    *line = {};
    line->cbStruct = size;
    line->dwDestination = 0;
    line->dwSource = index;
    line->dwLineID = source.lineId;
    line->dwComponentType = source.componentType;
    line->cChannels = source.channels;
    line->Target.dwType = MIXERLINE_TARGETTYPE_WAVEIN;
    FillName(line->szShortName, source.shortName);
    FillName(line->szName, source.name);
}

}  // namespace

// The interface that was current before is kept, so that the destructor can put it back.
ScriptedMixer::ScriptedMixer() : m_previous(InstallMixerApi(this))
{
}

ScriptedMixer::~ScriptedMixer()
{
    // Scripted mixers that overlap must go in reverse order of creation, or an outdated interface
    // would be put back. The device code must not call this object afterwards.
    InstallMixerApi(m_previous);
}

UINT ScriptedMixer::WaveInGetNumDevs()
{
    return static_cast<UINT>(waveIns.size());
}

MMRESULT ScriptedMixer::WaveInGetDevCaps(UINT_PTR deviceId, WAVEINCAPSW* caps, UINT size)
{
    // An unknown id is reported before the other arguments are looked at; only a well-formed
    // request reaches the scripted failure below.
    if (deviceId >= waveIns.size())
        return MMSYSERR_BADDEVICEID;
    if (!caps || size != sizeof(WAVEINCAPSW))
        return MMSYSERR_INVALPARAM;
    const ScriptedWaveIn& device = waveIns[deviceId];
    if (!device.capsReadable)
        return MMSYSERR_NODRIVER;
    *caps = {};
    caps->dwFormats = WAVE_FORMAT_4S16;
    caps->wChannels = 2;
    FillName(caps->szPname, device.name);
    return MMSYSERR_NOERROR;
}

MMRESULT ScriptedMixer::WaveInOpen(HWAVEIN* waveIn, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                                   DWORD_PTR, DWORD flags)
{
    if (deviceId >= waveIns.size())
        return MMSYSERR_BADDEVICEID;
    // The instance argument is left unnamed and unchecked, since without a callback nothing would
    // receive it.
    if (!waveIn || callback != 0 || flags != CALLBACK_NULL)
        return MMSYSERR_INVALPARAM;
    // A wrong format from the caller and a device scripted to refuse give the same result, so a
    // test that expects success also proves the format was right.
    if (!IsCaptureFormat(format) || !waveIns[deviceId].acceptsCaptureFormat)
        return WAVERR_BADFORMAT;
    *waveIn = reinterpret_cast<HWAVEIN>(m_nextHandle++);
    // Handle numbers come from one counter shared with the mixers, starting at 0x1000, so none is
    // null and no two opens get the same one.
    m_openWaveIns[*waveIn] = deviceId;
    return MMSYSERR_NOERROR;
}

MMRESULT ScriptedMixer::WaveInClose(HWAVEIN waveIn)
{
    // erase returns how many entries it removed, so closing twice, or closing a handle never given
    // out, yields MMSYSERR_INVALHANDLE.
    return m_openWaveIns.erase(waveIn) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

UINT ScriptedMixer::MixerGetNumDevs()
{
    return static_cast<UINT>(mixers.size());
}

MMRESULT ScriptedMixer::MixerGetID(HMIXEROBJ object, UINT* mixerId, DWORD flags)
{
    if (flags != MIXER_OBJECTF_WAVEIN || !mixerId)
        return MMSYSERR_INVALPARAM;
    // With the waveIn flag the handle argument carries a device id, not a pointer, so it is turned
    // back into a number and never dereferenced.
    const UINT_PTR deviceId = reinterpret_cast<UINT_PTR>(object);
    if (deviceId >= waveIns.size())
        return MMSYSERR_BADDEVICEID;
    const int id = waveIns[deviceId].mixerId;
    // Must come before the cast below, which would turn -1 into a huge mixer id.
    if (id < 0)
        return MMSYSERR_NODRIVER;
    *mixerId = static_cast<UINT>(id);
    return MMSYSERR_NOERROR;
}

MMRESULT ScriptedMixer::MixerOpen(HMIXER* mixer, UINT mixerId, DWORD_PTR callback, DWORD_PTR, DWORD flags)
{
    if (mixerId >= mixers.size())
        return MMSYSERR_BADDEVICEID;
    // Isolates the callback kind from the rest of the flags. Only no callback, or a window that
    // exists at this moment, is accepted.
    const DWORD callbackType = flags & CALLBACK_TYPEMASK;
    if (!mixer || (callbackType == CALLBACK_WINDOW && !IsWindow(reinterpret_cast<HWND>(callback))) ||
        (callbackType != CALLBACK_WINDOW && callbackType != CALLBACK_NULL))
        return MMSYSERR_INVALPARAM;
    if (!mixers[mixerId].opens)
        return MMSYSERR_NODRIVER;
    // Reached only by opens that succeed, so refused ones appear in neither log.
    mixerOpens.push_back(mixerId);
    if (callbackType == CALLBACK_WINDOW)
        notifyWindows.push_back(reinterpret_cast<HWND>(callback));
    *mixer = reinterpret_cast<HMIXER>(m_nextHandle++);
    m_openMixers[*mixer] = mixerId;
    return MMSYSERR_NOERROR;
}

MMRESULT ScriptedMixer::MixerClose(HMIXER mixer)
{
    return m_openMixers.erase(mixer) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

// Finds the scripted mixer behind an open handle, or null when the flags do not say mixer handle
// or the handle is not open. mixerId may be null. The map holds an index into mixers, so a mixer
// must keep its place there while a handle to it is open.
ScriptedMixerDevice* ScriptedMixer::OpenMixer(HMIXEROBJ object, DWORD flags, UINT* mixerId)
{
    if (!HandleFlags(flags))
        return nullptr;
    const auto open = m_openMixers.find(reinterpret_cast<HMIXER>(object));
    if (open == m_openMixers.end())
        return nullptr;
    if (mixerId)
        *mixerId = open->second;
    return &mixers[open->second];
}

MMRESULT ScriptedMixer::MixerGetLineInfo(HMIXEROBJ object, MIXERLINEW* line, DWORD flags)
{
    ScriptedMixerDevice* mixer = OpenMixer(object, flags, nullptr);
    if (!mixer)
        return MMSYSERR_INVALHANDLE;
    if (!line || line->cbStruct != sizeof(MIXERLINEW))
        return MMSYSERR_INVALPARAM;
    switch (flags & MIXER_GETLINEINFOF_QUERYMASK) {
    case MIXER_GETLINEINFOF_COMPONENTTYPE:
        // The wanted component type is an input in the same record, so it has to be checked before
        // the record is cleared.
        if (line->dwComponentType != MIXERLINE_COMPONENTTYPE_DST_WAVEIN || !mixer->hasRecordingDestination)
            return MIXERR_INVALLINE;
        *line = {};
        line->cbStruct = sizeof(MIXERLINEW);
        line->dwDestination = 0;
        line->dwLineID = kDestinationLineId;
        line->dwComponentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
        line->cChannels = 2;
        // The caller's loop over source lines runs to this count, and lines scripted as unreadable
        // are included in it.
        line->cConnections = static_cast<DWORD>(mixer->sources.size());
        line->cControls = mixer->hasMultiplexer ? 1 : 0;
        FillName(line->szShortName, L"Recording");
        FillName(line->szName, L"Recording Control");
        return MMSYSERR_NOERROR;
    case MIXER_GETLINEINFOF_SOURCE: {
        // Destination 0 is the only one there is. A source index equal to the number of sources is
        // already out of range.
        if (line->dwDestination != 0 || !mixer->hasRecordingDestination || line->dwSource >= mixer->sources.size())
            return MIXERR_INVALLINE;
        const DWORD index = line->dwSource;
        const ScriptedLine& source = mixer->sources[index];
        // Fails before the record is touched, so the caller's fields stay as they were passed in.
        if (source.unreadable)
            return MMSYSERR_ERROR;
        FillSource(line, source, index);
        return MMSYSERR_NOERROR;
    }
    default:
        return MMSYSERR_NOTSUPPORTED;
    }
}

MMRESULT ScriptedMixer::MixerGetLineControls(HMIXEROBJ object, MIXERLINECONTROLSW* controls, DWORD flags)
{
    ScriptedMixerDevice* mixer = OpenMixer(object, flags, nullptr);
    if (!mixer)
        return MMSYSERR_INVALHANDLE;
    if ((flags & MIXER_GETLINECONTROLSF_QUERYMASK) != MIXER_GETLINECONTROLSF_ONEBYTYPE)
        return MMSYSERR_NOTSUPPORTED;
    // A query by type returns exactly one control, so the caller must announce one and supply room
    // for it.
    if (!controls || controls->cbStruct != sizeof(MIXERLINECONTROLSW) || controls->cControls != 1 ||
        controls->cbmxctrl != sizeof(MIXERCONTROLW) || !controls->pamxctrl)
        return MMSYSERR_INVALPARAM;
    // Cleared before the lookup, so a query that finds no control still leaves a zeroed record
    // holding just the size and the type.
    MIXERCONTROLW* control = controls->pamxctrl;
    *control = {};
    control->cbStruct = sizeof(MIXERCONTROLW);
    control->dwControlType = controls->dwControlType;
    // The destination line has at most a multiplexer; its id is tested ahead of the sources, whose
    // only control is the volume.
    if (controls->dwLineID == kDestinationLineId && mixer->hasRecordingDestination) {
        if (controls->dwControlType != MIXERCONTROL_CONTROLTYPE_MUX || !mixer->hasMultiplexer)
            return MIXERR_INVALCONTROL;
        control->dwControlID = kMultiplexerControlId;
        // Uniform means that one set of item values serves all channels, which is why value
        // requests for it must name one channel.
        control->fdwControl = MIXERCONTROL_CONTROLF_MULTIPLE | MIXERCONTROL_CONTROLF_UNIFORM;
        control->cMultipleItems = static_cast<DWORD>(mixer->multiplexer.size());
        control->Bounds.dwMaximum = 1;
        return MMSYSERR_NOERROR;
    }
    for (size_t i = 0; i < mixer->sources.size(); ++i) {
        const ScriptedLine& source = mixer->sources[i];
        // The first source with the line id decides, so scripted line ids should be unique within
        // a mixer.
        if (source.lineId != controls->dwLineID)
            continue;
        if (controls->dwControlType != MIXERCONTROL_CONTROLTYPE_VOLUME || !source.hasVolume)
            return MIXERR_INVALCONTROL;
        // The id is the source's position plus one: source 0 has control 1, source 2 has control
        // 3. Up to 255 sources these stay below the multiplexer's 0x100.
        control->dwControlID = VolumeControlId(i);
        control->cMultipleItems = source.volumeItems;
        if (source.volumeItems)
            control->fdwControl = MIXERCONTROL_CONTROLF_MULTIPLE;
        control->Bounds.dwMinimum = source.volumeMinimum;
        control->Bounds.dwMaximum = source.volumeMaximum;
        control->Metrics.cSteps = 100;
        return MMSYSERR_NOERROR;
    }
    return MIXERR_INVALLINE;
}

MMRESULT ScriptedMixer::MixerGetControlDetails(HMIXEROBJ object, MIXERCONTROLDETAILS* details, DWORD flags)
{
    // Values and list text differ in the size of their entries, so each query has its own handler
    // and checks.
    switch (flags & MIXER_GETCONTROLDETAILSF_QUERYMASK) {
    case MIXER_GETCONTROLDETAILSF_VALUE:
        return ControlValues(object, details, flags, false);
    case MIXER_GETCONTROLDETAILSF_LISTTEXT:
        return MultiplexerListText(object, details, flags);
    default:
        return MMSYSERR_NOTSUPPORTED;
    }
}

MMRESULT ScriptedMixer::MultiplexerListText(HMIXEROBJ object, MIXERCONTROLDETAILS* details, DWORD flags)
{
    UINT mixerId = 0;
    ScriptedMixerDevice* mixer = OpenMixer(object, flags, &mixerId);
    if (!mixer)
        return MMSYSERR_INVALHANDLE;
    if (!details || details->cbStruct != sizeof(MIXERCONTROLDETAILS) ||
        details->cbDetails != sizeof(MIXERCONTROLDETAILS_LISTTEXTW) || !details->paDetails)
        return MMSYSERR_INVALPARAM;
    // Logged once the structure is well formed but before the control and the counts are checked,
    // so a request with a wrong item count is refused and still visible to the test.
    valueRequests.push_back({mixerId, details->dwControlID, details->cChannels, details->cMultipleItems, false, true});
    // Only the multiplexer has items; a uniform control lists them for one channel.
    if (details->dwControlID != kMultiplexerControlId || !mixer->hasMultiplexer)
        return MIXERR_INVALCONTROL;
    const DWORD items = static_cast<DWORD>(mixer->multiplexer.size());
    if (details->cChannels != 1 || details->cMultipleItems != items)
        return MMSYSERR_INVALPARAM;
    // Tested after the counts, so a driver without list text still reports a malformed request as
    // such.
    if (mixer->multiplexerLineIds.empty())
        return MMSYSERR_NOTSUPPORTED;
    auto* texts = static_cast<MIXERCONTROLDETAILS_LISTTEXTW*>(details->paDetails);
    for (DWORD item = 0; item < items; ++item) {
        MIXERCONTROLDETAILS_LISTTEXTW& text = texts[item];
        text = {};
        // With three items and two scripted ids, the third item gets 0.
        text.dwParam1 = item < mixer->multiplexerLineIds.size() ? mixer->multiplexerLineIds[item] : 0;
        // Type and name are copied from the source with that line id; when no source has it, they
        // stay zero and empty.
        for (const ScriptedLine& source : mixer->sources) {
            if (source.lineId == text.dwParam1) {
                text.dwParam2 = source.componentType;
                FillName(text.szName, source.name);
            }
        }
    }
    return MMSYSERR_NOERROR;
}

MMRESULT ScriptedMixer::MixerSetControlDetails(HMIXEROBJ object, MIXERCONTROLDETAILS* details, DWORD flags)
{
    if ((flags & MIXER_SETCONTROLDETAILSF_QUERYMASK) != MIXER_SETCONTROLDETAILSF_VALUE)
        return MMSYSERR_NOTSUPPORTED;
    return ControlValues(object, details, flags, true);
}

// Reads or writes control values, as write says. Boolean and unsigned details are both one DWORD
// wide, so the multiplexer and the volumes can share the size check and the value array.
MMRESULT ScriptedMixer::ControlValues(HMIXEROBJ object, MIXERCONTROLDETAILS* details, DWORD flags, bool write)
{
    UINT mixerId = 0;
    ScriptedMixerDevice* mixer = OpenMixer(object, flags, &mixerId);
    if (!mixer)
        return MMSYSERR_INVALHANDLE;
    if (!details || details->cbStruct != sizeof(MIXERCONTROLDETAILS) || details->cbDetails != sizeof(DWORD) ||
        !details->paDetails || details->cChannels == 0)
        return MMSYSERR_INVALPARAM;
    // Placed before the control lookup, so requests for unknown controls or with wrong counts are
    // logged too; those with a bad handle or structure are not.
    valueRequests.push_back({mixerId, details->dwControlID, details->cChannels, details->cMultipleItems, write, false});
    DWORD* values = static_cast<DWORD*>(details->paDetails);

    if (details->dwControlID == kMultiplexerControlId && mixer->hasMultiplexer) {
        const DWORD items = static_cast<DWORD>(mixer->multiplexer.size());
        if (details->cChannels != 1 || details->cMultipleItems != items)
            return MMSYSERR_INVALPARAM;
        // Each direction has its own scripted failure, so a multiplexer can be readable yet refuse
        // to be switched. The stored items stay unchanged then.
        if (write ? mixer->multiplexerUnwritable : mixer->multiplexerUnreadable)
            return MMSYSERR_ERROR;
        for (DWORD i = 0; i < items; ++i) {
            // Any nonzero value is stored as TRUE. The items are kept just as given, without
            // enforcing a single selection, so a test sees exactly what was written.
            if (write)
                mixer->multiplexer[i] = values[i] ? TRUE : FALSE;
            else
                values[i] = mixer->multiplexer[i];
        }
        return MMSYSERR_NOERROR;
    }
    for (size_t i = 0; i < mixer->sources.size(); ++i) {
        ScriptedLine& source = mixer->sources[i];
        if (details->dwControlID != VolumeControlId(i) || !source.hasVolume)
            continue;
        // One channel stands for all of them alike; otherwise one value per channel.
        if (details->cMultipleItems != source.volumeItems ||
            (details->cChannels != 1 && details->cChannels != source.channels))
            return MMSYSERR_INVALPARAM;
        // Only reading can be scripted to fail; a write to the same control still goes through.
        if (!write && source.volumeUnreadable)
            return MMSYSERR_ERROR;
        // An ordinary control reports 0 items but still has one value per channel, so the stride
        // is at least 1.
        const DWORD items = std::max<DWORD>(1, source.volumeItems);
        // Brings the stored levels to one per channel before they are indexed: missing ones become
        // 0 and surplus ones are dropped, on a read as well.
        source.volume.resize(source.channels, 0);
        for (DWORD channel = 0; channel < source.channels; ++channel) {
            // A stereo write with one channel takes values[0] for both sides. With two channels
            // and 2 items each, the right side takes values[2], the first item of its group; the
            // second items are not stored.
            const DWORD from = details->cChannels == 1 ? 0 : channel;
            if (write)
                source.volume[channel] = values[from * items];
            else if (channel < details->cChannels)
                for (DWORD item = 0; item < items; ++item)
                    values[channel * items + item] = source.volume[channel];
        }
        return MMSYSERR_NOERROR;
    }
    // Also the answer for a source scripted without a volume control, since the loop passes over
    // it.
    return MIXERR_INVALCONTROL;
}
