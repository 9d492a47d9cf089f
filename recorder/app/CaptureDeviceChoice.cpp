/*
 * Makes one pass over the device map and fills up to two display names by matching each device
 * against the recording device records. The two choices are made independently of each other, and
 * either may stay empty. The first match for each wins, so the map's order decides between several
 * candidates.
 */
#include "CaptureDeviceChoice.h"

#include <cwchar>

namespace {

const wchar_t kLoopbackName[] = L"virtual-audio-capturer";

// The first record with that microphone-only flag whose name occurs in displayName.
bool NameOccurs(const std::vector<std::unique_ptr<DeviceRecord>>& records, bool microphoneOnly,
                const CString& displayName)
{
    for (const auto& record : records) {
        // The search runs one way: the record's name must lie inside the display name, so a record
        // "Mic" matches a device "Mic (USB)", but not the reverse.
        if (record->microphoneOnly == microphoneOnly && wcsstr(displayName, record->name.c_str()))
            return true;
    }
    return false;
}

bool HasNonMicrophoneDevice(const std::vector<std::unique_ptr<DeviceRecord>>& records)
{
    for (const auto& record : records) {
        if (!record->microphoneOnly)
            return true;
    }
    return false;
}

} // namespace

CaptureDeviceChoice ChooseCaptureDevices(const DSDeviceMap& devices,
                                         const std::vector<std::unique_ptr<DeviceRecord>>& records,
                                         DWORD majorVersion)
{
    CaptureDeviceChoice choice;
    // Depends on the records alone, so it is worked out once, before the walk.
    const bool loopbackAllowed = HasNonMicrophoneDevice(records);
    for (const auto& device : devices) {
        const CString& displayName = device.first;
        if (choice.microphone.IsEmpty() && NameOccurs(records, true, displayName))
            choice.microphone = displayName;
        if (choice.second.IsEmpty()) {
            if (majorVersion < 6) {
                if (NameOccurs(records, false, displayName))
                    choice.second = displayName;
            } else if (loopbackAllowed && device.second == kLoopbackName) {
                // The map's key is stored, not the name just compared: callers get a display name
                // in both fields.
                choice.second = displayName;
            }
        }
        if (!choice.microphone.IsEmpty() && !choice.second.IsEmpty())
            break;
    }
    return choice;
}
