#pragma once
// Records what reaches the default output, the test speakers "LarkSpeakers", from their
// monitor source through waveIn, as 44100 Hz 16-bit mono PCM.

#include <windows.h>
#include <mmsystem.h>

#include <vector>

class SpeakerMonitor {
public:
    static const int kRate = 44100;

    SpeakerMonitor();
    ~SpeakerMonitor();
    SpeakerMonitor(const SpeakerMonitor&) = delete;
    SpeakerMonitor& operator=(const SpeakerMonitor&) = delete;

    bool IsOpen() const { return m_device != nullptr; }
    // Records for the given time and returns the samples; empty when the device is not open or
    // the recording did not end within the time plus five seconds.
    std::vector<BYTE> Record(DWORD milliseconds);

private:
    HWAVEIN m_device = nullptr;
};

// Root mean square of 16-bit PCM, over the samples from the given fraction of it on.
double RootMeanSquare(const std::vector<BYTE>& mono16, double fromFraction = 0.0);
