// The classes this library serves, and the filter's registration data.

#include <streams.h>

#include "AudioCrellan.h"
#include "AudioMixingProperties.h"
#include "CrellanIds.h"

namespace {

// No pins are registered: hosts add the mixer to their graphs themselves, and the merit
// keeps automatic graph building from ever picking it.
const AMOVIESETUP_FILTER kQuenbyAudioMixerSetup = {
    &CLSID_QuenbyAudioMixer,
    QUENBY_AUDIO_MIXER_NAME,
    MERIT_DO_NOT_USE,
    0,
    nullptr,
};

} // namespace

CFactoryTemplate g_Templates[] = {
    {QUENBY_AUDIO_MIXER_NAME, &CLSID_QuenbyAudioMixer, AudioCrellan::CreateInstance, nullptr,
     &kQuenbyAudioMixerSetup},
    {AUDIO_MIXING_PROPERTIES_NAME, &CLSID_AudioMixingProperties,
     AudioMixingProperties::CreateInstance, nullptr, nullptr},
};

int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
