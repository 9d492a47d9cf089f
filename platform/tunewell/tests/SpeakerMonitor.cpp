/*
 * Finds the speakers' monitor among the waveIn devices, captures from it into a single buffer per
 * recording, and measures how loud the result is. The constructor opens the device once and the
 * destructor closes it; without a device, recordings come back empty.
 */
#include "SpeakerMonitor.h"

#include <cmath>
#include <string>

#include "PcmBytes.h"

namespace {

const wchar_t kMonitorName[] = L"Monitor of LarkSpeakers";

UINT FindMonitor()
{
    const UINT count = waveInGetNumDevs();
    for (UINT id = 0; id < count; ++id) {
        WAVEINCAPSW caps = {};
        // Device names are cut to the length of szPname, so the start is compared.
        if (waveInGetDevCapsW(id, &caps, sizeof(caps)) == MMSYSERR_NOERROR &&
            std::wstring(kMonitorName).compare(0, wcslen(caps.szPname), caps.szPname) == 0)
            return id;
    }
    // Stands for "not found": the constructor then opens nothing, rather than recording from a
    // default input.
    return WAVE_MAPPER;
}

} // namespace

SpeakerMonitor::SpeakerMonitor()
{
    const UINT id = FindMonitor();
    if (id == WAVE_MAPPER)
        return;
    WAVEFORMATEX format = PcmFormat(kRate, 16, 1);
    if (waveInOpen(&m_device, id, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        m_device = nullptr;
}

SpeakerMonitor::~SpeakerMonitor()
{
    if (m_device)
        waveInClose(m_device);
}

std::vector<BYTE> SpeakerMonitor::Record(DWORD milliseconds)
{
    if (!m_device)
        return std::vector<BYTE>();
    // Whole samples are counted before doubling to bytes, so the size stays even: 1500 ms gives
    // 66150 samples, 132300 bytes.
    std::vector<BYTE> samples(static_cast<size_t>(kRate) * milliseconds / 1000 * 2);
    WAVEHDR block = {};
    block.lpData = reinterpret_cast<LPSTR>(samples.data());
    block.dwBufferLength = static_cast<DWORD>(samples.size());
    waveInPrepareHeader(m_device, &block, sizeof(block));
    waveInAddBuffer(m_device, &block, sizeof(block));
    waveInStart(m_device);
    const DWORD start = GetTickCount();
    while (!(block.dwFlags & WHDR_DONE) && GetTickCount() - start < milliseconds + 5000)
        Sleep(10);
    const bool done = (block.dwFlags & WHDR_DONE) != 0;
    // Takes the buffer back from the driver even after a timeout; it must not stay queued when it
    // is unprepared and its memory goes away.
    waveInReset(m_device);
    waveInUnprepareHeader(m_device, &block, sizeof(block));
    if (!done)
        return std::vector<BYTE>();
    samples.resize(block.dwBytesRecorded);
    return samples;
}

double RootMeanSquare(const std::vector<BYTE>& mono16, double fromFraction)
{
    const std::vector<short> values = Pcm16Values(mono16);
    const size_t first = static_cast<size_t>(values.size() * fromFraction);
    // Also catches empty input, which would otherwise divide by zero.
    if (first >= values.size())
        return 0;
    double sum = 0;
    for (size_t i = first; i < values.size(); ++i)
        sum += double(values[i]) * values[i];
    return std::sqrt(sum / double(values.size() - first));
}
