#pragma once
// Helpers for the loopback source's tests: the library loaded by file name as a host loads
// it, a tone played into the default output, a Windows program run to its end, and the
// strongest frequency of delivered PCM.

#include <streams.h>

#include <string>
#include <vector>

// LarkLoopback.dll beside the test, and a source filter from its class factory.
class LoopbackLibrary {
public:
    LoopbackLibrary();
    ~LoopbackLibrary();
    LoopbackLibrary(const LoopbackLibrary&) = delete;
    LoopbackLibrary& operator=(const LoopbackLibrary&) = delete;

    bool Loaded() const { return m_getClassObject != nullptr; }
    // A new source filter with one reference for the caller, or NULL.
    IBaseFilter* CreateSource();
    static std::wstring Path();

private:
    typedef HRESULT(STDAPICALLTYPE* GetClassObjectFn)(REFCLSID, REFIID, void**);
    HMODULE m_module;
    GetClassObjectFn m_getClassObject = nullptr;
};

// Plays a sine tone (half of full scale, both channels) into the default output through
// waveOut, over and over until destroyed.
class TonePlayer {
public:
    TonePlayer(double frequency, DWORD sampleRate = 44100);
    ~TonePlayer();
    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;

    bool Playing() const { return m_result == MMSYSERR_NOERROR; }

private:
    MMRESULT m_result;
    HWAVEOUT m_waveOut = nullptr;
    std::vector<short> m_pcm; // one second
    WAVEHDR m_header = {};
};

// Runs a command line and waits for it up to timeoutMs; its exit code, or -1 when it could
// not start or did not end in time.
int RunProgram(const std::wstring& commandLine, DWORD timeoutMs = 60000);

// The left channel of interleaved 16-bit stereo values.
std::vector<short> LeftChannel(const std::vector<short>& stereo);
// The frequency (50 to 5000 Hz, to 1 Hz) at which mono PCM has the most energy, found by a
// Goertzel scan.
double StrongestFrequency(const std::vector<short>& mono, double sampleRate);
// The largest absolute value.
int Peak(const std::vector<short>& values);
