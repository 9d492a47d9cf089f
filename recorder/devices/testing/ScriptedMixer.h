#pragma once
// A mixer interface that plays a scripted machine: waveIn devices, each with the mixer it
// belongs to, and mixers with a recording destination, its source lines, their VOLUME
// controls and a recording multiplexer, with or without the list text of its items. While alive it is the mixer of the device code.
//
// It answers like winmm, and like winmm it insists on well-formed requests: structure sizes,
// the handle-type and query flags, the capture format with no callback at the probe open, a
// live window for window notifications, and for control values the item count the control
// reports. What the device code asked for is kept for the test to look at.

#include <windows.h>
#include <mmsystem.h>

#include <map>
#include <string>
#include <vector>

#include "MixerApi.h"

struct ScriptedLine {
    DWORD lineId = 0;
    DWORD componentType = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
    // Names longer than the mixer's arrays are handed out cut and without a terminator.
    std::wstring shortName;
    std::wstring name;
    DWORD channels = 1;
    bool unreadable = false;  // reading this source line fails
    bool hasVolume = true;
    DWORD volumeMinimum = 0;
    DWORD volumeMaximum = 65535;
    DWORD volumeItems = 0;
    std::vector<DWORD> volume;  // one value per channel; missing ones read as 0
    bool volumeUnreadable = false;
};

// A source line with a VOLUME control of 0 to 65535 at 0; name defaults to the short name.
inline ScriptedLine ScriptedSource(DWORD lineId, DWORD componentType, const std::wstring& shortName,
                                   const std::wstring& name = std::wstring())
{
    ScriptedLine line;
    line.lineId = lineId;
    line.componentType = componentType;
    line.shortName = shortName;
    line.name = name.empty() ? shortName : name;
    return line;
}

struct ScriptedMixerDevice {
    bool opens = true;
    bool hasRecordingDestination = true;
    std::vector<ScriptedLine> sources;
    bool hasMultiplexer = false;
    std::vector<BOOL> multiplexer;  // one value per item, in the multiplexer's own order
    // The line id that each item's list text names (dwParam1), in the multiplexer's own
    // order; an item past the end names none (0). Empty: the driver gives no list text.
    std::vector<DWORD> multiplexerLineIds;
    bool multiplexerUnreadable = false;
    bool multiplexerUnwritable = false;
};

struct ScriptedWaveIn {
    std::wstring name;  // longer than the capability array: cut and without a terminator
    int mixerId = -1;   // -1: no mixer belongs to it
    bool capsReadable = true;
    bool acceptsCaptureFormat = true;
};

class ScriptedMixer : public IMixerApi {
public:
    ScriptedMixer();
    ~ScriptedMixer() override;
    ScriptedMixer(const ScriptedMixer&) = delete;
    ScriptedMixer& operator=(const ScriptedMixer&) = delete;

    std::vector<ScriptedWaveIn> waveIns;
    std::vector<ScriptedMixerDevice> mixers;

    // One control-value request as it came.
    struct ValueRequest {
        UINT mixerId;
        DWORD controlId;
        DWORD channels;
        DWORD items;
        bool write;
        bool listText;
    };
    std::vector<ValueRequest> valueRequests;
    std::vector<UINT> mixerOpens;  // mixer ids, in the order opened
    std::vector<HWND> notifyWindows;  // the window of every open with window notification

    // waveIn and mixer handles not closed yet.
    size_t OpenHandles() const { return m_openWaveIns.size() + m_openMixers.size(); }
    // The control ids this mixer gives out.
    static DWORD VolumeControlId(size_t sourceIndex) { return static_cast<DWORD>(sourceIndex + 1); }
    static const DWORD kMultiplexerControlId = 0x100;
    static const DWORD kDestinationLineId = 0xFFFF0000;

    UINT WaveInGetNumDevs() override;
    MMRESULT WaveInGetDevCaps(UINT_PTR deviceId, WAVEINCAPSW* caps, UINT size) override;
    MMRESULT WaveInOpen(HWAVEIN* waveIn, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                        DWORD_PTR instance, DWORD flags) override;
    MMRESULT WaveInClose(HWAVEIN waveIn) override;
    UINT MixerGetNumDevs() override;
    MMRESULT MixerGetID(HMIXEROBJ object, UINT* mixerId, DWORD flags) override;
    MMRESULT MixerOpen(HMIXER* mixer, UINT mixerId, DWORD_PTR callback, DWORD_PTR instance, DWORD flags) override;
    MMRESULT MixerClose(HMIXER mixer) override;
    MMRESULT MixerGetLineInfo(HMIXEROBJ mixer, MIXERLINEW* line, DWORD flags) override;
    MMRESULT MixerGetLineControls(HMIXEROBJ mixer, MIXERLINECONTROLSW* controls, DWORD flags) override;
    MMRESULT MixerGetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags) override;
    MMRESULT MixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags) override;

private:
    ScriptedMixerDevice* OpenMixer(HMIXEROBJ object, DWORD flags, UINT* mixerId);
    MMRESULT ControlValues(HMIXEROBJ object, MIXERCONTROLDETAILS* details, DWORD flags, bool write);
    MMRESULT MultiplexerListText(HMIXEROBJ object, MIXERCONTROLDETAILS* details, DWORD flags);

    IMixerApi* m_previous;
    UINT_PTR m_nextHandle = 0x1000;
    std::map<HWAVEIN, UINT> m_openWaveIns;
    std::map<HMIXER, UINT> m_openMixers;
};
