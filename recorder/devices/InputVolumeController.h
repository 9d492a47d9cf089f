#pragma once
// Reads and sets the recording level of one recording device. On Windows 5.x the level is a
// VOLUME control of a source line of the device's mixer; on later systems the controller
// drives the master level of the active capture endpoint whose name holds the device's name,
// when there is one, and the mixer control otherwise.
//
// Runs on the UI thread only. Each controller enters the thread's single-threaded COM
// apartment when it is built and leaves it when it is deleted, so the UI thread's apartment
// exists exactly while a controller exists.

#include <windows.h>
#include <mmsystem.h>
#include <endpointvolume.h>

#include <memory>
#include <string>
#include <vector>

#include "VolumeControl.h"

class CInputVolumeController {
public:
    CInputVolumeController(UINT deviceMixerId, const std::vector<MIXERLINEW>& recordLines,
                           const std::wstring& deviceName, UINT waveInId);
    ~CInputVolumeController();
    CInputVolumeController(const CInputVolumeController&) = delete;
    CInputVolumeController& operator=(const CInputVolumeController&) = delete;

    // Opens the mixer with notifications to a hidden window of its own; true when both exist.
    bool CreateNotifyWindow(UINT mixerId);
    // Loads one VolumeControl per stored line that has a VOLUME control; the last one becomes
    // the current control. False when there is no window, no mixer or no recording destination.
    bool LoadVolumeControls();
    // The index among the stored lines of the line that the recording multiplexer selects (0
    // without a multiplexer, when no item is set or when the selected line is not stored);
    // makes that line's control the current one, or none when the selected line has no
    // VOLUME control. Without a selection the current control stays as it was.
    UINT GetCurrentSource();
    // Sets a level: on Windows 6 and later, when control has an endpoint attached, the
    // endpoint's master scalar (0.0 to 1.0); otherwise the raw mixer value of control (the
    // current control when control is null), truncated toward zero, on every channel.
    void SetLevel(VolumeControl* control, float value);
    // The level in the units SetLevel takes; -1.0 when the mixer cannot be read.
    float GetLevel(VolumeControl* control);
    // The active capture endpoint whose friendly name contains deviceName (case-sensitive),
    // with one reference for the caller; null when there is none.
    IAudioEndpointVolume* FindEndpointVolume(const std::wstring& deviceName);

    DWORD deviceId;
    DWORD mixerId;
    HMIXER mixer;
    std::vector<MIXERLINEW> lines;
    std::vector<std::unique_ptr<VolumeControl>> controls;
    VolumeControl* current;  // one of controls, or null
    DWORD osClass;
    HWND notifyWindow;

private:
    void Init();
    void CloseMixerAndWindow();
    void AttachEndpoint(const std::wstring& deviceName);
    // The control of the line with this id, or null when the line has none.
    VolumeControl* ControlOfLine(DWORD lineId) const;
    static LRESULT CALLBACK NotifyWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    bool m_enteredApartment;
};
