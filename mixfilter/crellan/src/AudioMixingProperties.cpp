/*
 * Makes a property page with no settings of its own: the base class holds the connection and dirty
 * state, and the update hook it calls on activation only reports success.
 */
#include "AudioMixingProperties.h"

#include <new>

#include "CrellanIds.h"
#include "CrellanResources.h"

CUnknown* WINAPI AudioMixingProperties::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
{
    AudioMixingProperties* page = new (std::nothrow) AudioMixingProperties(pUnk);
    // Nothrow new returns null on exhaustion.
    if (page == nullptr && phr != nullptr)
        *phr = E_OUTOFMEMORY;
    return page;
}

AudioMixingProperties::AudioMixingProperties(LPUNKNOWN pUnk)
    : FilterPropertiesBase(AUDIO_MIXING_PROPERTIES_NAME, pUnk, IDD_AUDIO_MIXING_PROPERTIES,
                           IDS_AUDIO_MIXING_PROPERTIES_TITLE)
{
}

HRESULT AudioMixingProperties::UpdateControlsFromSettings()
{
    return S_OK;
}
