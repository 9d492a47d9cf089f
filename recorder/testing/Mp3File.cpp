/*
 * Takes one encoder through a whole stream; empty PCM returns true, but no file is made.
 */
#include "Mp3File.h"

#include <algorithm>

#include "Mp3Encoder.h"
#include "PcmBytes.h"
#include "PcmTone.h"

bool WriteMp3File(const std::wstring& path, const std::vector<BYTE>& pcm)
{
    CMp3Encoder encoder;
    if (!encoder.Open(path.c_str(), PcmFormat(44100, 16, 2)))
        return false;
    // Needed before the first block, because EncodeBuffer sizes its chunks by wBitsPerSample.
    encoder.m_InputFormat = PcmFormat(44100, 16, 2);
    for (size_t offset = 0; offset < pcm.size(); offset += 4096) {
        const DWORD bytes = static_cast<DWORD>(std::min<size_t>(4096, pcm.size() - offset));
        const WAVEHDR block = Block(pcm.data() + offset, bytes);
        encoder.EncodeBuffer(&block);
    }
    encoder.Finish();
    return true;
}
