/*
 * Releases the one endpoint reference a volume record holds, if one was attached.
 */
#include "VolumeControl.h"

VolumeControl::~VolumeControl()
{
    if (endpointVolume)
        endpointVolume->Release();
}
