#pragma once
// What a test learns about an MP3 file that the program recorded: ffmpeg's decoding of it
// (mono, 44100 Hz), ffprobe's view of it, its Info tag, and the strength of a tone in a
// stretch of the decoded sound.

#include <windows.h>

#include <map>
#include <string>
#include <vector>

struct RecordedFile {
    bool decoded = false;
    std::string log;              // what ffmpeg or ffprobe said when they failed
    std::vector<short> mono;      // decoded samples, both channels mixed, 44100 per second
    std::map<std::string, std::string> probe; // ffprobe: codec_name, sample_rate, channels, ...
    bool infoTag = false;         // the first frame carries LAME's Info tag

    double Seconds() const { return mono.size() / 44100.0; }
};

// Decodes and probes path; workFolder is a folder ffmpeg may write its output into.
RecordedFile ReadRecordedFile(const std::wstring& path, const std::wstring& workFolder);

// The amplitude (0 to 32768) of the frequency in mono[begin, begin + count), by the Goertzel
// filter with a Hann window; a full-scale sine of that frequency gives about 32768.
double ToneAmplitude(const std::vector<short>& mono, size_t begin, size_t count, double frequency);

// Places in mono[begin, begin + count) where a steady tone of that frequency jumps in phase
// by more than a few samples' worth from one 2048-sample window (46 ms) to the next: frames
// lost or inserted there. The tone's own pitch is measured from the windows' phase advance,
// so a tone a little off its nominal frequency counts no breaks.
int PhaseBreaks(const std::vector<short>& mono, size_t begin, size_t count, double frequency);

// The frequency's amplitude averaged over windows of 2048 samples (46 ms) across the
// stretch: a recording is pieced together from capture buffers, so a tone in it need not
// keep its phase from one buffer to the next.
double ToneLevel(const std::vector<short>& mono, size_t begin, size_t count, double frequency);

// Where a tone lies in mono, in seconds: the first and the last moment at which its amplitude
// over 10 ms windows, a millisecond apart, reaches half of its strongest. Both -1 when it never
// rises above floor.
struct ToneSpan {
    double begin;
    double end;
};
ToneSpan FindToneSpan(const std::vector<short>& mono, double frequency, double floor = 1000);
