#pragma once
// What the device code reads from an open mixer in more than one place: the recording
// destination, one control of a line by type, and the item values of the recording
// multiplexer. All go through MixerApi.

#include <windows.h>
#include <mmsystem.h>

// Multiplexer values are read into a table of this many items; a multiplexer with more
// items can be neither read nor switched.
const DWORD kMultiplexerItems = 8;

// The mixer's recording (waveIn) destination line; false when it has none.
bool ReadRecordingDestination(HMIXER mixer, MIXERLINEW* destination);

// One control of the given type on a line; false when the line has none.
bool ReadControlByType(HMIXER mixer, DWORD lineId, DWORD type, MIXERCONTROLW* control);

// The item values of a multiplexer control of at most kMultiplexerItems items, in the
// multiplexer's own order, which is the reverse of the source lines.
bool ReadMultiplexerValues(HMIXER mixer, const MIXERCONTROLW& multiplexer, MIXERCONTROLDETAILS_BOOLEAN* values);
bool WriteMultiplexerValues(HMIXER mixer, const MIXERCONTROLW& multiplexer, MIXERCONTROLDETAILS_BOOLEAN* values);
