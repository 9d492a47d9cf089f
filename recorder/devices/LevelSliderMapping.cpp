/*
 * Converts between slider positions and control levels. Both directions ask DrivesEndpoint which
 * units apply: a mixer level is its own position, while an endpoint scalar is stretched over the
 * range from SliderRangeForControl.
 */
#include "LevelSliderMapping.h"

#include <climits>
#include <cmath>

#include "OsVersion.h"

namespace {

int TruncateTowardZero(float value)
{
    // Also true for NaN, which becomes INT_MIN.
    if (!(value > static_cast<float>(INT_MIN)))
        return INT_MIN;
    // INT_MAX as a float rounds up to 2147483648, so every value that passes can be cast.
    if (value >= static_cast<float>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(value);
}

bool DrivesEndpoint(DWORD osClass, const VolumeControl& control)
{
    return osClass != OS_CLASS_XP && control.endpointVolume != nullptr;
}

}  // namespace

void SliderRangeForControl(const VolumeControl& control, int* low, int* high)
{
    *low = TruncateTowardZero(control.minimum);
    *high = TruncateTowardZero(control.maximum);
}

int SliderPositionForLevel(DWORD osClass, const VolumeControl& control)
{
    if (!DrivesEndpoint(osClass, control))
        return TruncateTowardZero(control.level);
    int low = 0, high = 0;
    SliderRangeForControl(control, &low, &high);
    if (high <= low)
        return low;
    float scalar = control.level;
    if (!(scalar > 0.0f))
        scalar = 0.0f;
    if (scalar > 1.0f)
        scalar = 1.0f;
    // Rounded, so that a position turned into a level comes back as the same position.
    const double span = static_cast<double>(high) - low;
    // With a range of -34 to 30, scalar 0.5 gives -34 + 0.5 * 64 = -2.
    return static_cast<int>(std::lround(low + scalar * span));
}

float LevelForSliderPosition(DWORD osClass, const VolumeControl& control, int position)
{
    if (!DrivesEndpoint(osClass, control))
        return static_cast<float>(position);
    int low = 0, high = 0;
    SliderRangeForControl(control, &low, &high);
    // An empty range has only one place, which stands for the full level.
    if (high <= low)
        return 1.0f;
    if (position < low)
        position = low;
    if (position > high)
        position = high;
    // The reverse of the example above: (-2 + 34) / 64 = 0.5. Widening to double first keeps the
    // subtractions from overflowing int.
    return static_cast<float>((static_cast<double>(position) - low) / (static_cast<double>(high) - low));
}
