/*
 * Decodes a recorded MP3 into samples and measures single frequencies in them. ReadRecordedFile
 * runs ffprobe and then ffmpeg, and its mono samples are what the measuring functions take; these
 * keep no state between calls. ToneAmplitude does the work for both ToneLevel and FindToneSpan,
 * while PhaseBreaks correlates for itself because it needs the phase that an amplitude discards.
 * The rate of 44100 stands both in the ffmpeg command and in the formulas, so the two must change
 * together.
 */
#include "RecordedFile.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <sstream>

#include "KeyValues.h"
#include "LinuxCommand.h"
#include "TempFolder.h"

namespace {

const double kPi = 3.14159265358979323846;

// An MPEG-1 Layer III frame with 32 bytes of side information (stereo) starts with its
// 4-byte header; the Info tag follows the side information.
bool HasInfoTag(const std::string& bytes)
{
    const size_t tag = 4 + 32;
    return bytes.size() > tag + 4 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           bytes.compare(tag, 4, "Info") == 0;
}

} // namespace

RecordedFile ReadRecordedFile(const std::wstring& path, const std::wstring& workFolder)
{
    RecordedFile file;
    const std::string bytes = TempFolder::Contents(path);
    file.infoTag = HasInfoTag(bytes);

    const std::string mp3 = ShellQuote(UnixPath(path));
    std::string probe;
    if (RunLinuxCommand(workFolder,
                        "ffprobe -v error -show_entries "
                        "stream=codec_name,sample_rate,channels,bit_rate:format=format_name,duration "
                        "-of default=noprint_wrappers=1 " + mp3,
                        &probe) != 0) {
        // decoded stays false and mono empty on either failure, so callers check decoded before
        // they measure.
        file.log = probe;
        return file;
    }
    file.probe = KeyValues(probe);

    const std::wstring raw = workFolder + L"decoded.raw";
    std::string log;
    if (RunLinuxCommand(workFolder, "ffmpeg -v error -y -i " + mp3 + " -f s16le -ac 1 -ar 44100 " +
                                        ShellQuote(UnixPath(raw)),
                        &log) != 0) {
        file.log = log;
        return file;
    }
    const std::string pcm = TempFolder::Contents(raw);
    DeleteFileW(raw.c_str());
    // Two bytes make one s16le sample; an odd last byte would be dropped, and the copy below takes
    // the same rounded size.
    file.mono.resize(pcm.size() / 2);
    memcpy(file.mono.data(), pcm.data(), file.mono.size() * 2);
    file.decoded = true;
    return file;
}

double ToneAmplitude(const std::vector<short>& mono, size_t begin, size_t count, double frequency)
{
    // This must come before the clamp: with begin past the end, the unsigned subtraction would
    // wrap to a huge count.
    if (begin >= mono.size())
        return 0;
    if (count > mono.size() - begin)
        count = mono.size() - begin;
    if (count < 2)
        return 0;
    const double coefficient = 2 * std::cos(2 * kPi * frequency / 44100.0);
    double s1 = 0, s2 = 0, windowSum = 0;
    for (size_t i = 0; i < count; ++i) {
        const double window = 0.5 - 0.5 * std::cos(2 * kPi * i / (count - 1));
        windowSum += window;
        const double s0 = mono[begin + i] * window + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The squared magnitude at the frequency. Rounding can leave it just below zero, hence the max
    // before the root.
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / windowSum;
}

double ToneLevel(const std::vector<short>& mono, size_t begin, size_t count, double frequency)
{
    const size_t window = 2048;
    double sum = 0;
    int windows = 0;
    // Only whole windows count: 4410 samples give two, and the last 314 are ignored. A stretch
    // shorter than one window yields 0.
    for (size_t at = begin; at + window <= begin + count && at + window <= mono.size(); at += window) {
        sum += ToneAmplitude(mono, at, window, frequency);
        ++windows;
    }
    return windows ? sum / windows : 0;
}

int PhaseBreaks(const std::vector<short>& mono, size_t begin, size_t count, double frequency)
{
    const size_t window = 2048;
    const double omega = 2 * kPi * frequency / 44100.0;
    // The tone's component in each window, referred to one phase origin for the whole stretch.
    std::vector<std::complex<double>> components;
    for (size_t at = begin; at + window <= begin + count && at + window <= mono.size(); at += window) {
        std::complex<double> sum;
        for (size_t n = at; n < at + window; ++n)
            sum += static_cast<double>(mono[n]) * std::polar(1.0, -omega * static_cast<double>(n - begin));
        components.push_back(sum);
    }
    std::vector<double> advances;
    // The conjugate product's argument is the phase step between neighbouring windows. A tone
    // exactly on frequency gives 0; one 0.1 Hz above gives about 0.029 rad every time.
    for (size_t i = 1; i < components.size(); ++i)
        advances.push_back(std::arg(components[i] * std::conj(components[i - 1])));
    if (advances.empty())
        return 0;
    // nth_element reorders its input, and the loop below needs the advances in time order. The
    // median ignores a few outlying jumps.
    std::vector<double> sorted = advances;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double steady = sorted[sorted.size() / 2];
    // Three samples of the tone; a lost 10 ms packet of 441 frames moves it by far more.
    const double limit = 3 * omega;
    // A jump inside a window shows in the advances on both sides of it: one place.
    int breaks = 0;
    bool inBreak = false;
    for (double advance : advances) {
        // Going through polar and arg wraps the difference into one turn, so 3.1 against -3.1 is a
        // small step. At 440 Hz the limit is about 0.19 rad, and 441 lost frames shift the phase
        // by 4.4 turns, seen as 2.5 rad.
        const bool jump = std::abs(std::arg(std::polar(1.0, advance - steady))) > limit;
        if (jump && !inBreak)
            ++breaks;
        inBreak = jump;
    }
    return breaks;
}

ToneSpan FindToneSpan(const std::vector<short>& mono, double frequency, double floor)
{
    const size_t window = 441;
    const size_t step = 44;
    std::vector<double> levels;
    for (size_t at = 0; at + window <= mono.size(); at += step)
        levels.push_back(ToneAmplitude(mono, at, window, frequency));
    double strongest = 0;
    for (double level : levels)
        strongest = std::max(strongest, level);
    ToneSpan span = {-1, -1};
    if (strongest < floor)
        return span;
    for (size_t i = 0; i < levels.size(); ++i) {
        // A window half covered by the tone reads about half strength, so its middle marks the
        // edge.
        if (levels[i] < strongest / 2)
            continue;
        const double middle = (i * step + window / 2) / 44100.0;
        if (span.begin < 0)
            span.begin = middle;
        // Overwritten at each strong window, so silence between two bursts stays inside the span.
        span.end = middle;
    }
    return span;
}
