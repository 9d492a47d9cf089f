#pragma once
// Resource ids of the filter library, shared by its resource script and its code.

#define IDD_AUDIO_MIXING_PROPERTIES 101
#define IDS_AUDIO_MIXING_PROPERTIES_TITLE 102
