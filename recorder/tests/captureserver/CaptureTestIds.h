#pragma once
// The capture filters of the capture test server: their class ids and friendly names, and
// the interface through which a test reads what the recorder asked of a filter's pin.

#include <windows.h>
#include <strmif.h>
#include <vfwmsgs.h>

// Registered in the audio capture category, each under its friendly name.
// {6C0B7A11-52D4-4E8B-9F3A-1D2C3B4A5E60} first type 48000 Hz, then 44100/16/2
static const CLSID CLSID_Capture48000First = {0x6c0b7a11, 0x52d4, 0x4e8b, {0x9f, 0x3a, 0x1d, 0x2c, 0x3b, 0x4a, 0x5e, 0x60}};
// {6C0B7A12-52D4-4E8B-9F3A-1D2C3B4A5E60} 44100/16/2 only as WAVEFORMATEXTENSIBLE
static const CLSID CLSID_CaptureExtensibleOnly = {0x6c0b7a12, 0x52d4, 0x4e8b, {0x9f, 0x3a, 0x1d, 0x2c, 0x3b, 0x4a, 0x5e, 0x60}};
// {6C0B7A13-52D4-4E8B-9F3A-1D2C3B4A5E60} 44100/16/2, no IAMStreamConfig
static const CLSID CLSID_CaptureWithoutStreamConfig = {0x6c0b7a13, 0x52d4, 0x4e8b, {0x9f, 0x3a, 0x1d, 0x2c, 0x3b, 0x4a, 0x5e, 0x60}};
// {6C0B7A14-52D4-4E8B-9F3A-1D2C3B4A5E60} 44100/16/2, no IAMBufferNegotiation
static const CLSID CLSID_CaptureWithoutBufferNegotiation = {0x6c0b7a14, 0x52d4, 0x4e8b, {0x9f, 0x3a, 0x1d, 0x2c, 0x3b, 0x4a, 0x5e, 0x60}};
// {6C0B7A15-52D4-4E8B-9F3A-1D2C3B4A5E60} an audio type that nothing in the system decodes
static const CLSID CLSID_CaptureUnknownAudio = {0x6c0b7a15, 0x52d4, 0x4e8b, {0x9f, 0x3a, 0x1d, 0x2c, 0x3b, 0x4a, 0x5e, 0x60}};
// {6C0B7A17-52D4-4E8B-9F3A-1D2C3B4A5E60} 44100/16/2, but the filter will not run, as a
// device another program holds
static const CLSID CLSID_CaptureThatWillNotRun = {0x6c0b7a17, 0x52d4, 0x4e8b, {0x9f, 0x3a, 0x1d, 0x2c, 0x3b, 0x4a, 0x5e, 0x60}};
// {6C0B7A18-52D4-4E8B-9F3A-1D2C3B4A5E60} 44100/16/2, but the filter will not pause, so it
// will not leave the stopped state either, as a device another program holds
static const CLSID CLSID_CaptureThatWillNotPause = {0x6c0b7a18, 0x52d4, 0x4e8b, {0x9f, 0x3a, 0x1d, 0x2c, 0x3b, 0x4a, 0x5e, 0x60}};
// {6C0B7A19-52D4-4E8B-9F3A-1D2C3B4A5E60} 44100/16/2; runs, and delivers nothing, as a
// microphone whose sound never comes
static const CLSID CLSID_CaptureThatDeliversNothing = {0x6c0b7a19, 0x52d4, 0x4e8b, {0x9f, 0x3a, 0x1d, 0x2c, 0x3b, 0x4a, 0x5e, 0x60}};
// {6C0B7A1A-52D4-4E8B-9F3A-1D2C3B4A5E60} 44100/16/2; delivers a tone in real time while it
// runs, and its Stop does not return until the event CAPTURE_STOP_RELEASE_EVENT is set, as a
// device whose driver hangs or that was pulled out
static const CLSID CLSID_CaptureThatWillNotStop = {0x6c0b7a1a, 0x52d4, 0x4e8b, {0x9f, 0x3a, 0x1d, 0x2c, 0x3b, 0x4a, 0x5e, 0x60}};
// Not in any category: one input pin and one output pin.
// {6C0B7A16-52D4-4E8B-9F3A-1D2C3B4A5E60}
static const CLSID CLSID_TestPassThrough = {0x6c0b7a16, 0x52d4, 0x4e8b, {0x9f, 0x3a, 0x1d, 0x2c, 0x3b, 0x4a, 0x5e, 0x60}};

#define CAPTURE_48000_FIRST_NAME L"Lark Test Capture 48000 First"
#define CAPTURE_EXTENSIBLE_ONLY_NAME L"Lark Test Capture Extensible Only"
#define CAPTURE_WITHOUT_STREAM_CONFIG_NAME L"Lark Test Capture Without Stream Config"
#define CAPTURE_WITHOUT_BUFFER_NEGOTIATION_NAME L"Lark Test Capture Without Buffer Negotiation"
#define CAPTURE_UNKNOWN_AUDIO_NAME L"Lark Test Capture Unknown Audio"
#define CAPTURE_THAT_WILL_NOT_RUN_NAME L"Lark Test Capture That Will Not Run"
#define CAPTURE_THAT_WILL_NOT_PAUSE_NAME L"Lark Test Capture That Will Not Pause"
#define CAPTURE_THAT_DELIVERS_NOTHING_NAME L"Lark Test Capture That Delivers Nothing"
#define CAPTURE_THAT_WILL_NOT_STOP_NAME L"Lark Test Capture That Will Not Stop"
#define TEST_PASS_THROUGH_NAME L"Lark Test Pass-Through"

// The instance names that end the capture filters' display names. Ordinal order sorts them
// otherwise than a case-blind order: upper case first, a prefix before what extends it.
#define CAPTURE_48000_FIRST_INSTANCE L"Lark"
#define CAPTURE_EXTENSIBLE_ONLY_INSTANCE L"Lark extensible"
#define CAPTURE_WITHOUT_STREAM_CONFIG_INSTANCE L"lark without stream config"
#define CAPTURE_WITHOUT_BUFFER_NEGOTIATION_INSTANCE L"Lark Without buffers"
#define CAPTURE_UNKNOWN_AUDIO_INSTANCE L"LARK unknown"
#define CAPTURE_THAT_WILL_NOT_RUN_INSTANCE L"Lark busy"
#define CAPTURE_THAT_WILL_NOT_PAUSE_INSTANCE L"Lark held"
#define CAPTURE_THAT_DELIVERS_NOTHING_INSTANCE L"Lark mute"
#define CAPTURE_THAT_WILL_NOT_STOP_INSTANCE L"Lark stuck"

// The tone that the filter that will not stop delivers: a full second of it a second, in
// buffers of 1323 frames, both channels alike.
#define CAPTURE_THAT_WILL_NOT_STOP_TONE_HZ 1000
#define CAPTURE_THAT_WILL_NOT_STOP_AMPLITUDE 8000
// A manual-reset event (made by whoever holds the stop): set, the held Stop returns. Without
// it, or past a minute, the Stop returns all the same, so no test process is held for good.
#define CAPTURE_STOP_RELEASE_EVENT L"LarkCaptureStopRelease"

// What the filter that will not run answers when it is asked to run.
#define CAPTURE_THAT_WILL_NOT_RUN_RESULT VFW_E_NO_CAPTURE_HARDWARE
// What the filter that will not pause answers when it is asked to pause (or to run from stopped).
#define CAPTURE_THAT_WILL_NOT_PAUSE_RESULT VFW_E_NO_CAPTURE_HARDWARE

// The audio subtype and format tag of the unknown-audio filter's only type.
// {6C0B7A1F-52D4-4E8B-9F3A-1D2C3B4A5E60}
static const GUID MEDIASUBTYPE_LarkUnknownAudio = {0x6c0b7a1f, 0x52d4, 0x4e8b, {0x9f, 0x3a, 0x1d, 0x2c, 0x3b, 0x4a, 0x5e, 0x60}};
#define LARK_UNKNOWN_AUDIO_TAG 0x7A3B

// {6C0B7A20-52D4-4E8B-9F3A-1D2C3B4A5E60}
static const IID IID_ICaptureTestRecord = {0x6c0b7a20, 0x52d4, 0x4e8b, {0x9f, 0x3a, 0x1d, 0x2c, 0x3b, 0x4a, 0x5e, 0x60}};

// On every capture filter of the server: what its output pin was asked.
struct ICaptureTestRecord : public IUnknown {
    // How many times IAMStreamConfig::SetFormat was called.
    virtual HRESULT STDMETHODCALLTYPE GetSetFormatCount(LONG* pCount) = 0;
    // The pin's current format (a task-allocated copy for the caller to delete).
    virtual HRESULT STDMETHODCALLTYPE GetCurrentFormat(AM_MEDIA_TYPE** ppType) = 0;
    // The last IAMBufferNegotiation::SuggestAllocatorProperties request; S_FALSE when none.
    virtual HRESULT STDMETHODCALLTYPE GetSuggestedAllocator(ALLOCATOR_PROPERTIES* pProperties) = 0;
};
