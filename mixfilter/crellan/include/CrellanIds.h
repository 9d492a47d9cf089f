#pragma once
// Identity of the classes the filter library serves. Hosts repeat the filter's class id
// and name; the page's class id is named only by the filter's GetPages.

#include <windows.h>

// {D4F39FA5-3E76-44FC-B8FE-FC62545BA730}
extern "C" const CLSID CLSID_QuenbyAudioMixer;
// {53438419-37E2-474F-9396-790CCCCDF15F}
extern "C" const CLSID CLSID_AudioMixingProperties;

#define QUENBY_AUDIO_MIXER_NAME L"Quenby Audio Mixer"
#define AUDIO_MIXING_PROPERTIES_NAME L"Audio Mixing Properties"
