// The class this library serves. It carries no setup data for the kit's registration: the
// filter is listed among the audio capture devices instead (see ServerEntryPoints.cpp).

#include <streams.h>

#include "LoopbackCaptureFilter.h"
#include "LoopbackIds.h"

CFactoryTemplate g_Templates[] = {
    {VIRTUAL_AUDIO_CAPTURER_NAME, &CLSID_VirtualAudioCapturer, LoopbackCaptureFilter::CreateInstance, nullptr,
     nullptr},
};

int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
