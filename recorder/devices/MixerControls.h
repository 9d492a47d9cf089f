#pragma once
// What the device code reads from an open mixer in more than one place: the recording
// destination, one control of a line by type, and the item values of the recording
// multiplexer with the source lines its items stand for. All go through MixerApi.

#include <windows.h>
#include <mmsystem.h>

#include <vector>

// Multiplexer values are read into a table of this many items; a multiplexer with more
// items can be neither read nor switched.
const DWORD kMultiplexerItems = 8;

// The mixer's recording (waveIn) destination line; false when it has none.
bool ReadRecordingDestination(HMIXER mixer, MIXERLINEW* destination);

// One control of the given type on a line; false when the line has none.
bool ReadControlByType(HMIXER mixer, DWORD lineId, DWORD type, MIXERCONTROLW* control);

// The item values of a multiplexer control of at most kMultiplexerItems items, in the
// multiplexer's own order (see MultiplexerItemLines for the lines they stand for).
bool ReadMultiplexerValues(HMIXER mixer, const MIXERCONTROLW& multiplexer, MIXERCONTROLDETAILS_BOOLEAN* values);
bool WriteMultiplexerValues(HMIXER mixer, const MIXERCONTROLW& multiplexer, MIXERCONTROLDETAILS_BOOLEAN* values);

// An entry of MultiplexerItemLines for an item that selects none of the lines given.
const size_t kNoLine = static_cast<size_t>(-1);

// The line that each item of a multiplexer control selects, one entry per item, as an index
// into sources (the recording destination's source lines). An item's list text names its
// line by id (dwParam1) wherever the driver gives it. When no item names one of sources, the
// items are taken by their places, listed in the reverse order of the source lines (the line
// whose source index is item count - 1 - item); when some do, each item that does not takes
// one of the lines no item names, in the order the naming items follow. A multiplexer of
// more than kMultiplexerItems items is not read: none of its items selects a line.
std::vector<size_t> MultiplexerItemLines(HMIXER mixer, const MIXERCONTROLW& multiplexer,
                                         const std::vector<MIXERLINEW>& sources);
