#pragma once
// One recording device of the inventory: every waveIn device filed under one name, the
// mixer of the first of them and the source lines of that mixer's recording destination.

#include <windows.h>
#include <mmsystem.h>

#include <string>
#include <vector>

struct DeviceRecord {
    DWORD deviceId = 0;         // waveIn id of the first device filed under this name
    DWORD mixerId = 0;          // that device's mixer
    std::wstring name;          // waveIn product name, at most 31 characters; the key
    bool microphoneOnly = false;
    // The recording destination's source lines in the order offered, each stored once (a
    // line with the id and short name of a stored line is not stored again). Both name
    // fields are terminated within their arrays.
    std::vector<MIXERLINEW> lines;
    // One flag per line offered, repeats included: 1 for a microphone, 0 for any other line.
    std::vector<DWORD> lineIsMicrophone;
};
