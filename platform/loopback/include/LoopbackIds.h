#pragma once
// Identity of the loopback capture source: its class id, and the name under which it is
// listed among the audio capture devices (the recorder finds it by that name alone).

#include <windows.h>

// {01FACF60-49F2-4FFD-BFBC-B193CA65D3DA}
extern "C" const CLSID CLSID_VirtualAudioCapturer;

#define VIRTUAL_AUDIO_CAPTURER_NAME L"virtual-audio-capturer"
#define LOOPBACK_LIBRARY_NAME L"LarkLoopback.dll"
