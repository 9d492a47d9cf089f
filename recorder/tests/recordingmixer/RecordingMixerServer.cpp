// The recording mixer's COM server, built as "Crellan.dll" for the folder of the tests that
// watch what the recorder tells the mixer.

#include <streams.h>

#include "CrellanIds.h"
#include "RecordingMixer.h"

CFactoryTemplate g_Templates[] = {
    {L"Recording Mixer", &CLSID_QuenbyAudioMixer, RecordingMixer::Create, nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID pv)
{
    return DllEntryPoint(hInstance, dwReason, pv);
}
