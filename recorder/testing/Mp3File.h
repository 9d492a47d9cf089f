#pragma once
// MP3 files made by the recorder's own encoder, as tests need them.

#include <windows.h>

#include <string>
#include <vector>

// Encodes 16-bit stereo PCM at 44100 Hz into an MP3 file at path with CMp3Encoder and the
// lame_enc.dll beside the test, fed as the encoder pump feeds it (blocks of 4096 bytes).
// False when the encoder could not open the file.
bool WriteMp3File(const std::wstring& path, const std::vector<BYTE>& pcm);
