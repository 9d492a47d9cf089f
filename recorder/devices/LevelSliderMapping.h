#pragma once
// How a device panel's level slider stands for the level of its current control. The panel
// places the slider with SliderPositionForLevel and the main window turns a moved slider's
// position back into a level with LevelForSliderPosition; the two are inverse.
//
// The slider's range is the control's minimum to maximum, each truncated toward zero. With a
// capture endpoint attached (Windows 6 and later) that range is the endpoint's decibel range
// and the level is the endpoint's master scalar: the slider then runs linearly in the scalar,
// its lower end 0.0 and its upper end 1.0, as the system's own volume sliders do. Through the
// mixer the slider position is the raw control value itself.

#include <windows.h>

#include "VolumeControl.h"

// The slider's range for the control: minimum and maximum truncated toward zero.
void SliderRangeForControl(const VolumeControl& control, int* low, int* high);

// The slider position that shows the control's level.
int SliderPositionForLevel(DWORD osClass, const VolumeControl& control);

// The level, for CInputVolumeController::SetLevel, that a slider position stands for.
float LevelForSliderPosition(DWORD osClass, const VolumeControl& control, int position);
