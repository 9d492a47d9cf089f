/*
 * Builds the list of recording devices with their mixer source lines. Rescan empties the list and
 * scans each waveIn device; ScanDevice finds the device's mixer and hands each source line of the
 * recording destination to AddSourceLine, which files it under a record found by device name. A
 * record is created only when a line arrives, so a device without source lines gets none.
 */
#include "RecordingDeviceList.h"

#include <cwchar>
#include <cwctype>

#include "CaptureFormat.h"
#include "MixerApi.h"

namespace {

// A copy of a line as the mixer gave it, with both names ended within their arrays.
MIXERLINEW TerminatedCopy(const MIXERLINEW& line)
{
    // The names are later compared and searched as C strings, which needs a terminator inside each
    // array.
    MIXERLINEW copy = line;
    copy.szShortName[MIXER_SHORT_NAME_CHARS - 1] = L'\0';
    copy.szName[MIXER_LONG_NAME_CHARS - 1] = L'\0';
    return copy;
}

bool SameLine(const MIXERLINEW& a, const MIXERLINEW& b)
{
    return a.dwLineID == b.dwLineID && wcscmp(a.szShortName, b.szShortName) == 0;
}

}  // namespace

CRecordingDeviceList::CRecordingDeviceList(HWND owner) : m_owner(owner)
{
}

void CRecordingDeviceList::Rescan()
{
    // Destroys the records, so pointers from an earlier scan are no longer valid.
    records.clear();
    const UINT count = MixerApi().WaveInGetNumDevs();
    // The result is ignored, so one device that fails does not keep the rest from being scanned.
    for (UINT deviceId = 0; deviceId < count; ++deviceId)
        ScanDevice(deviceId);
}

bool CRecordingDeviceList::ScanDevice(UINT deviceId)
{
    IMixerApi& api = MixerApi();
    const WAVEFORMATEX format = PcmWaveFormat(kRecordingFormat);
    HWAVEIN waveIn = nullptr;
    // Doubles as a filter: a device that cannot be opened in the recording format is left out.
    if (api.WaveInOpen(&waveIn, deviceId, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        return false;
    // Asked by device id, not by the open handle: Wine answers for a waveIn handle with the
    // mixer at the device's place in its own device order, which need not be its id, so the
    // level would drive another device's mixer. By id both systems name the device's own.
    UINT mixerId = 0;
    const MMRESULT idResult =
        api.MixerGetID(reinterpret_cast<HMIXEROBJ>(static_cast<UINT_PTR>(deviceId)), &mixerId, MIXER_OBJECTF_WAVEIN);
    // Closed before the result is tested, so both outcomes release the device.
    api.WaveInClose(waveIn);
    if (idResult != MMSYSERR_NOERROR)
        return false;

    HMIXER mixer = nullptr;
    if (api.MixerOpen(&mixer, mixerId, 0, 0, MIXER_OBJECTF_MIXER) != MMSYSERR_NOERROR)
        return false;
    const HMIXEROBJ mixerObject = reinterpret_cast<HMIXEROBJ>(mixer);
    MIXERLINEW destination = {};
    destination.cbStruct = sizeof(destination);
    destination.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
    if (api.MixerGetLineInfo(mixerObject, &destination,
                             MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE) != MMSYSERR_NOERROR) {
        api.MixerClose(mixer);
        return false;
    }
    // A source line is addressed by its destination and its index below cConnections.
    for (DWORD sourceIndex = 0; sourceIndex < destination.cConnections; ++sourceIndex) {
        MIXERLINEW source = {};
        source.cbStruct = sizeof(source);
        source.dwDestination = destination.dwDestination;
        source.dwSource = sourceIndex;
        if (api.MixerGetLineInfo(mixerObject, &source, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_SOURCE) !=
            MMSYSERR_NOERROR) {
            api.MixerClose(mixer);
            return false;
        }
        AddSourceLine(deviceId, mixerId, sourceIndex, source);
    }
    api.MixerClose(mixer);
    return true;
}

bool CRecordingDeviceList::AddSourceLine(UINT deviceId, UINT mixerId, UINT, const MIXERLINEW& line)
{
    const MIXERLINEW stored = TerminatedCopy(line);
    DeviceRecord* record = FindOrAddRecord(deviceId, mixerId);
    bool repeats = false;
    // A line counts as known only when both its id and its short name match.
    for (const MIXERLINEW& known : record->lines)
        repeats = repeats || SameLine(known, stored);
    if (!repeats)
        record->lines.push_back(stored);

    record->lineIsMicrophone.push_back(IsMicrophone(stored) ? 1 : 0);
    // Worked out afresh over all entries after each line: flags 1, 1 give true, and a following 0
    // turns it false.
    record->microphoneOnly = true;
    for (DWORD isMicrophone : record->lineIsMicrophone) {
        if (!isMicrophone) {
            record->microphoneOnly = false;
            break;
        }
    }
    return true;
}

std::wstring CRecordingDeviceList::GetDeviceName(UINT deviceId)
{
    WAVEINCAPSW caps = {};
    if (MixerApi().WaveInGetDevCaps(deviceId, &caps, sizeof(caps)) != MMSYSERR_NOERROR)
        return std::wstring();
    // Reads at most 31 characters, so a name that fills its array without a terminator is not
    // overrun.
    return std::wstring(caps.szPname, wcsnlen(caps.szPname, MAXPNAMELEN - 1));
}

DeviceRecord* CRecordingDeviceList::FindOrAddRecord(UINT deviceId, UINT mixerId)
{
    const std::wstring name = GetDeviceName(deviceId);
    // The name is the key, not the id. Later lines of a device find the record its first line
    // made, and a second device of the same name joins that record, which keeps the first one's
    // ids.
    for (const auto& record : records) {
        if (record->name == name)
            return record.get();
    }
    auto record = std::make_unique<DeviceRecord>();
    record->deviceId = deviceId;
    record->mixerId = mixerId;
    record->name = name;
    records.push_back(std::move(record));
    // The record lives on the heap, so this pointer survives growth of the vector and lasts until
    // the next Rescan.
    return records.back().get();
}

bool CRecordingDeviceList::IsMicrophone(const MIXERLINEW& line)
{
    // Works on a copy, so the stored name keeps its case. "USB Microphone" matches by its text; a
    // line called just "Mic" counts only through its component type.
    std::wstring shortName = line.szShortName;
    for (wchar_t& c : shortName)
        c = static_cast<wchar_t>(towlower(c));
    return shortName.find(L"microphone") != std::wstring::npos ||
           line.dwComponentType == MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
}
