/*
 * Finds the volume controls of a recording device's mixer lines and moves the level of one of
 * them, either through the mixer or through a capture endpoint. Construction runs in a fixed
 * order: COM apartment, hidden window, mixer, controls, then the endpoint, which is attached to
 * the control loaded last. After that, GetCurrentSource moves the shared current pointer to the
 * line the multiplexer selects, and SetLevel falls back on that pointer when it is given no
 * control. The units of a level depend on the route: raw mixer numbers, or a scalar from 0.0 to
 * 1.0 with an endpoint.
 */
#include "InputVolumeController.h"

#include <mmdeviceapi.h>
#include <propidl.h>

#include <cwchar>
#include <new>

#include "MixerApi.h"
#include "MixerControls.h"
#include "OsVersion.h"

namespace {

const wchar_t kNotifyClass[] = L"Input Volume Msg Wnd Class";
const wchar_t kNotifyTitle[] = L"Input Volume Msg Wnd";

// PKEY_Device_FriendlyName.
const PROPERTYKEY kFriendlyName = {{0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 14};

HMIXEROBJ AsObject(HMIXER mixer)
{
    // The cast alone does not say what the handle is, so calls that use it must also pass
    // MIXER_OBJECTF_HMIXER.
    return reinterpret_cast<HMIXEROBJ>(mixer);
}

// A raw control value, truncated toward zero and kept within the unsigned range.
DWORD RawValue(float value)
{
    // The negated test also catches NaN, which fails every comparison. So -5.0 and NaN give 0, and
    // 2.9 gives 2.
    if (!(value > 0.0f))
        return 0;
    // As a float this limit rounds up to 4294967296, so anything below it fits a DWORD and the
    // cast that follows is defined.
    if (value >= 4294967295.0f)
        return 0xFFFFFFFF;
    return static_cast<DWORD>(value);
}

// The request for a volume control's values over the given channels.
MIXERCONTROLDETAILS LevelDetails(const VolumeControl& control, DWORD channels, MIXERCONTROLDETAILS_UNSIGNED* values)
{
    MIXERCONTROLDETAILS details = {};
    details.cbStruct = sizeof(details);
    details.dwControlID = control.controlId;
    details.cChannels = channels;
    details.cMultipleItems = control.itemCount;
    // The size of one entry, not of the buffer. The buffer must hold channels times items entries,
    // with an item count of 0 taken as 1.
    details.cbDetails = sizeof(MIXERCONTROLDETAILS_UNSIGNED);
    details.paDetails = values;
    return details;
}

// True when the endpoint is active and its friendly name contains deviceName.
bool EndpointMatches(IMMDevice* endpoint, const std::wstring& deviceName)
{
    DWORD state = 0;
    if (FAILED(endpoint->GetState(&state)) || state != DEVICE_STATE_ACTIVE)
        return false;
    IPropertyStore* properties = nullptr;
    if (FAILED(endpoint->OpenPropertyStore(STGM_READ, &properties)))
        return false;
    PROPVARIANT name;
    // Makes the variant valid for PropVariantClear even when GetValue fails.
    PropVariantInit(&name);
    bool matches = false;
    // Part of the name is enough: "USB Mic" matches "Microphone (USB Mic)". The comparison has to
    // come before PropVariantClear, which frees the string.
    if (SUCCEEDED(properties->GetValue(kFriendlyName, &name)) && name.vt == VT_LPWSTR && name.pwszVal)
        matches = wcsstr(name.pwszVal, deviceName.c_str()) != nullptr;
    PropVariantClear(&name);
    properties->Release();
    return matches;
}

}  // namespace

CInputVolumeController::CInputVolumeController(UINT deviceMixerId, const std::vector<MIXERLINEW>& recordLines,
                                               const std::wstring& deviceName, UINT waveInId)
{
    // Must come first: CreateNotifyWindow closes whatever the handles name, so they have to be
    // null by then, and the endpoint search needs the COM apartment entered here.
    Init();
    deviceId = waveInId;
    mixerId = deviceMixerId;
    CreateNotifyWindow(mixerId);
    // Has to be filled before LoadVolumeControls, which walks these lines.
    lines = recordLines;
    LoadVolumeControls();
    // AttachEndpoint dereferences current, which is null when no line has a volume control.
    if (current && osClass != OS_CLASS_XP)
        AttachEndpoint(deviceName);
}

CInputVolumeController::~CInputVolumeController()
{
    CloseMixerAndWindow();
    // Each endpoint level goes with its control, before the apartment is left.
    current = nullptr;
    controls.clear();
    if (m_enteredApartment)
        CoUninitialize();
}

void CInputVolumeController::Init()
{
    current = nullptr;
    deviceId = static_cast<DWORD>(-1);
    mixerId = static_cast<DWORD>(-1);
    mixer = nullptr;
    notifyWindow = nullptr;
    osClass = OsClassOf(g_osVersion);
    // The UI thread's apartment: the first controller enters it, later ones count it up.
    // Only a call that succeeded is balanced when the controller goes.
    m_enteredApartment = SUCCEEDED(CoInitialize(nullptr));
}

bool CInputVolumeController::CreateNotifyWindow(UINT id)
{
    IMixerApi& api = MixerApi();
    if (api.MixerGetNumDevs() == 0)
        return false;
    // Lets the method be called again without leaking the earlier mixer and window.
    CloseMixerAndWindow();

    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = &CInputVolumeController::NotifyWndProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kNotifyClass;
    RegisterClassW(&windowClass);  // fails harmlessly when the class is already there
    // Never made visible and of zero size; it exists to receive the mixer's messages, so it has to
    // be there before MixerOpen is given its handle.
    notifyWindow = CreateWindowExW(0, kNotifyClass, kNotifyTitle, WS_POPUP | WS_DISABLED, 0, 0, 0, 0, nullptr,
                                   nullptr, instance, nullptr);
    if (!notifyWindow)
        return false;
    if (api.MixerOpen(&mixer, id, reinterpret_cast<DWORD_PTR>(notifyWindow), 0, CALLBACK_WINDOW) !=
        MMSYSERR_NOERROR) {
        // Both handles go back to null together, so the later tests of mixer and notifyWindow see
        // that nothing is open.
        mixer = nullptr;
        DestroyWindow(notifyWindow);
        notifyWindow = nullptr;
        return false;
    }
    return true;
}

bool CInputVolumeController::LoadVolumeControls()
{
    MIXERLINEW destination;
    // The destination is only checked for existence here; its contents are not used.
    if (!notifyWindow || !mixer || !ReadRecordingDestination(mixer, &destination))
        return false;
    // Cleared before the controls it may point into are destroyed.
    current = nullptr;
    controls.clear();
    for (const MIXERLINEW& line : lines) {
        MIXERCONTROLW volume;
        if (!ReadControlByType(mixer, line.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME, &volume))
            continue;
        auto control = std::make_unique<VolumeControl>();
        control->lineId = line.dwLineID;
        control->controlId = volume.dwControlID;
        control->channels = line.cChannels;
        control->minimum = static_cast<float>(volume.Bounds.dwMinimum);
        control->maximum = static_cast<float>(volume.Bounds.dwMaximum);
        control->itemCount = volume.cMultipleItems;
        // Comes after the id, channel and item counts, from which GetLevel builds its request.
        control->level = GetLevel(control.get());
        current = control.get();
        controls.push_back(std::move(control));
    }
    return true;
}

UINT CInputVolumeController::GetCurrentSource()
{
    MIXERLINEW destination;
    MIXERCONTROLW multiplexer;
    if (!mixer || !ReadRecordingDestination(mixer, &destination) ||
        !ReadControlByType(mixer, destination.dwLineID, MIXERCONTROL_CONTROLTYPE_MUX, &multiplexer))
        return 0;
    const DWORD items = multiplexer.cMultipleItems;
    MIXERCONTROLDETAILS_BOOLEAN values[kMultiplexerItems] = {};
    // The count is tested before the read, which writes one entry per item into the fixed table.
    if (items > kMultiplexerItems || !ReadMultiplexerValues(mixer, multiplexer, values))
        return 0;

    // The first set item wins. With values 0, 0, 1 it is item 2; if the driver names no lines,
    // that item stands for the line with source index 3 - 1 - 2 = 0.
    DWORD item = 0;
    while (item < items && !values[item].fValue)
        ++item;
    // With no item set the first line counts as selected.
    const size_t line = item < items ? MultiplexerItemLines(mixer, multiplexer, lines)[item] : 0;
    // A line the controller does not hold names no radio of the panel: taken as no selection.
    if (line >= lines.size())
        return 0;
    // The slider drives the selected line's own control, or nothing when it has none.
    current = ControlOfLine(lines[line].dwLineID);
    return static_cast<UINT>(line);
}

// The pointer is borrowed from controls and dies when LoadVolumeControls rebuilds them.
VolumeControl* CInputVolumeController::ControlOfLine(DWORD lineId) const
{
    for (const auto& control : controls) {
        if (control->lineId == lineId)
            return control.get();
    }
    return nullptr;
}

void CInputVolumeController::SetLevel(VolumeControl* control, float value)
{
    if (osClass != OS_CLASS_XP && control && control->endpointVolume) {
        control->endpointVolume->SetMasterVolumeLevelScalar(value, nullptr);
        return;
    }
    VolumeControl* target = control ? control : current;
    if (!target || !mixer)
        return;
    // One channel sets every channel alike; a control of several items gets the value for each.
    const size_t count = target->itemCount > 1 ? target->itemCount : 1;
    std::unique_ptr<MIXERCONTROLDETAILS_UNSIGNED[]> values(new (std::nothrow) MIXERCONTROLDETAILS_UNSIGNED[count]);
    if (!values)
        return;
    // An item count of 0 or 1 fills one value, a count of 3 fills three equal ones.
    for (size_t i = 0; i < count; ++i)
        values[i].dwValue = RawValue(value);
    MIXERCONTROLDETAILS details = LevelDetails(*target, 1, values.get());
    MixerApi().MixerSetControlDetails(AsObject(mixer), &details, MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE);
}

float CInputVolumeController::GetLevel(VolumeControl* control)
{
    if (osClass != OS_CLASS_XP && control && control->endpointVolume) {
        float scalar = 0.0f;
        control->endpointVolume->GetMasterVolumeLevelScalar(&scalar);
        return scalar;
    }
    // Without channels the buffer would be empty and values[0] below would lie outside it.
    if (!mixer || !control || control->channels == 0)
        return -1.0f;
    // The mixer writes an entry for every item of every channel: 2 channels with an item count of
    // 0 need 2 entries, 2 channels of 3 items need 6.
    const size_t count = static_cast<size_t>(control->channels) * (control->itemCount > 1 ? control->itemCount : 1);
    std::unique_ptr<MIXERCONTROLDETAILS_UNSIGNED[]> values(new (std::nothrow) MIXERCONTROLDETAILS_UNSIGNED[count]);
    if (!values)
        return -1.0f;
    MIXERCONTROLDETAILS details = LevelDetails(*control, control->channels, values.get());
    if (MixerApi().MixerGetControlDetails(AsObject(mixer), &details,
                                          MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR)
        return -1.0f;
    // The first channel's first item stands for the whole control; differences between channels
    // are not reported.
    return static_cast<float>(values[0].dwValue);
}

IAudioEndpointVolume* CInputVolumeController::FindEndpointVolume(const std::wstring& deviceName)
{
    // A device whose name could not be read would match every endpoint.
    if (deviceName.empty())
        return nullptr;
    IMMDeviceEnumerator* enumerator = nullptr;
    // Needs the COM apartment that Init entered on this thread.
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                                __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(&enumerator))))
        return nullptr;
    IMMDeviceCollection* endpoints = nullptr;
    // Endpoints in every state are listed; EndpointMatches drops those that are not active.
    const HRESULT enumerated = enumerator->EnumAudioEndpoints(eCapture, DEVICE_STATEMASK_ALL, &endpoints);
    enumerator->Release();
    if (FAILED(enumerated))
        return nullptr;

    IAudioEndpointVolume* volume = nullptr;
    UINT count = 0;
    endpoints->GetCount(&count);
    // Stops at the first matching endpoint that can be activated. A match that fails to activate
    // leaves volume null, so the search goes on.
    for (UINT i = 0; i < count && !volume; ++i) {
        IMMDevice* endpoint = nullptr;
        if (FAILED(endpoints->Item(i, &endpoint)))
            continue;
        if (EndpointMatches(endpoint, deviceName) &&
            FAILED(endpoint->Activate(__uuidof(IAudioEndpointVolume), CLSCTX_INPROC_SERVER, nullptr,
                                      reinterpret_cast<void**>(&volume))))
            volume = nullptr;
        // The volume interface holds a reference of its own and outlives the endpoint.
        endpoint->Release();
    }
    endpoints->Release();
    return volume;
}

void CInputVolumeController::CloseMixerAndWindow()
{
    // The mixer goes before the window, since it sends its notifications there while open.
    if (mixer) {
        MixerApi().MixerClose(mixer);
        mixer = nullptr;
    }
    if (notifyWindow) {
        DestroyWindow(notifyWindow);
        notifyWindow = nullptr;
    }
}

void CInputVolumeController::AttachEndpoint(const std::wstring& deviceName)
{
    current->endpointVolume = FindEndpointVolume(deviceName);
    if (current->endpointVolume) {
        // The increment is not used, but the interface insists on somewhere to put it.
        float minimum = 0.0f, maximum = 0.0f, increment = 0.0f;
        // When the range cannot be read, the mixer control's raw bounds stay in place.
        if (SUCCEEDED(current->endpointVolume->GetVolumeRange(&minimum, &maximum, &increment))) {
            current->minimum = minimum;
            current->maximum = maximum;
        }
    }
    // Read again because the units may have changed: a raw value such as 32768 from loading gives
    // way to a scalar such as 0.5 once an endpoint is attached.
    current->level = GetLevel(current);
}

LRESULT CALLBACK CInputVolumeController::NotifyWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Control changes made elsewhere are not shown: every message takes the default road.
    return DefWindowProcW(window, message, wParam, lParam);
}
