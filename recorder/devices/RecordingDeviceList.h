#pragma once
// The inventory of recording devices: every waveIn device that opens for the capture format,
// with its mixer and the source lines of the mixer's recording destination, one record per
// device name. Filled once on the start-up worker, read afterwards on the UI thread; it
// holds no device handle between calls.

#include <windows.h>
#include <mmsystem.h>

#include <memory>
#include <string>
#include <vector>

#include "DeviceRecord.h"

class CRecordingDeviceList {
public:
    // owner is kept for the window that owns the list; the inventory does not use it.
    explicit CRecordingDeviceList(HWND owner);
    CRecordingDeviceList(const CRecordingDeviceList&) = delete;
    CRecordingDeviceList& operator=(const CRecordingDeviceList&) = delete;

    // Empties the list and files every waveIn device again.
    void Rescan();
    // Files the recording destination's source lines of one waveIn device; true when all of
    // them were read. A device that refuses the capture format, has no mixer or no recording
    // destination is left out.
    bool ScanDevice(UINT deviceId);
    // Files one source line under the device's name; always true. sourceIndex is not used:
    // the line carries its own.
    bool AddSourceLine(UINT deviceId, UINT mixerId, UINT sourceIndex, const MIXERLINEW& line);
    // The waveIn product name, or empty when the capabilities cannot be read.
    std::wstring GetDeviceName(UINT deviceId);

    // In the order in which each name was first met; no two with the same name.
    std::vector<std::unique_ptr<DeviceRecord>> records;

private:
    DeviceRecord* FindOrAddRecord(UINT deviceId, UINT mixerId);
    static bool IsMicrophone(const MIXERLINEW& line);

    HWND m_owner;
};
