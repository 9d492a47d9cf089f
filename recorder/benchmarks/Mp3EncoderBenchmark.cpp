// Encoding speed through CMp3Encoder, fed as the encoder pump feeds it (4096-byte blocks),
// against calling lame_enc.dll's beEncodeChunk directly on the same PCM in the encoder's own
// chunk size, and against the host's own LAME (ffmpeg's libmp3lame) with the same bit rate,
// mode, quality and reservoir setting, each writing its MP3 to a file. Prints seconds of audio
// per CPU second and the speed of the DLL relative to the host's LAME (goal: at least 0.9).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "LinuxCommand.h"
#include "Mp3Encoder.h"
#include "PcmBytes.h"
#include "PcmTone.h"
#include "TempFolder.h"

namespace {

const int kRate = 44100;
const int kSeconds = 120;
const int kRounds = 3;

int PrintBox(const wchar_t* text, const wchar_t*, UINT)
{
    fwprintf(stderr, L"message box: %s\n", text);
    return IDOK;
}

// Something like music: a few tones that drift in level, over quiet noise.
std::vector<BYTE> MakePcm()
{
    const size_t frames = static_cast<size_t>(kRate) * kSeconds;
    std::vector<BYTE> pcm(frames * 4);
    SHORT* samples = reinterpret_cast<SHORT*>(pcm.data());
    const double twoPi = 2 * 3.14159265358979323846;
    uint32_t seed = 1;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        seed = seed * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(seed >> 16) / 65536.0 - 0.5) * 0.05;
        const double left = 0.3 * std::sin(twoPi * 220 * t) * (0.6 + 0.4 * std::sin(twoPi * 0.5 * t)) +
                            0.2 * std::sin(twoPi * 1330 * t) + 0.1 * std::sin(twoPi * 4400 * t) + noise;
        const double right = 0.3 * std::sin(twoPi * 330 * t) + 0.2 * std::sin(twoPi * 990 * t + 1) + noise;
        samples[2 * i] = static_cast<SHORT>(std::lround(left * 32767));
        samples[2 * i + 1] = static_cast<SHORT>(std::lround(right * 32767));
    }
    return pcm;
}

double ThreadCpuSeconds()
{
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    const auto ticks = [](const FILETIME& time) {
        return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) / 1e7;
}

double EncodeThroughWrapper(const std::vector<BYTE>& pcm, const std::wstring& path)
{
    CMp3Encoder encoder;
    const double start = ThreadCpuSeconds();
    const WAVEFORMATEX format = PcmFormat(kRate, 16, 2);
    if (!encoder.Open(path.c_str(), format))
        return -1;
    encoder.m_InputFormat = format;
    for (size_t offset = 0; offset < pcm.size(); offset += 4096) {
        const DWORD bytes = static_cast<DWORD>(std::min<size_t>(4096, pcm.size() - offset));
        const WAVEHDR block = Block(pcm.data() + offset, bytes);
        encoder.EncodeBuffer(&block);
    }
    encoder.Finish();
    return ThreadCpuSeconds() - start;
}

template <typename Function>
Function Lookup(HMODULE module, const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The same stream, configured as the wrapper configures it, driven by hand.
double EncodeDirectly(const std::vector<BYTE>& pcm, const std::wstring& path)
{
    HMODULE lame = LoadLibraryW(L"lame_enc.dll");
    if (!lame)
        return -1;
    const auto initStream = Lookup<BEINITSTREAM>(lame, "beInitStream");
    const auto encodeChunk = Lookup<BEENCODECHUNK>(lame, "beEncodeChunk");
    const auto deinitStream = Lookup<BEDEINITSTREAM>(lame, "beDeinitStream");
    const auto closeStream = Lookup<BECLOSESTREAM>(lame, "beCloseStream");
    const auto writeInfoTag = Lookup<BEWRITEINFOTAG>(lame, "beWriteInfoTag");
    if (!initStream || !encodeChunk || !deinitStream || !closeStream || !writeInfoTag) {
        FreeLibrary(lame);
        return -1;
    }

    const double start = ThreadCpuSeconds();
    BE_CONFIG config;
    memset(&config, 0, sizeof(config));
    config.dwConfig = BE_CONFIG_LAME;
    config.format.LHV1.dwStructVersion = 1;
    config.format.LHV1.dwStructSize = sizeof(config);
    config.format.LHV1.dwSampleRate = kRate;
    config.format.LHV1.nMode = BE_MP3_MODE_JSTEREO;
    config.format.LHV1.dwBitrate = 128;
    config.format.LHV1.nPreset = LQP_NORMAL_QUALITY;
    config.format.LHV1.dwMpegVersion = MPEG1;
    config.format.LHV1.bOriginal = TRUE;
    config.format.LHV1.bWriteVBRHeader = TRUE;
    config.format.LHV1.bNoRes = TRUE;
    DWORD samplesPerChunk = 0;
    DWORD bufferSize = 0;
    HBE_STREAM stream = nullptr;
    double seconds = -1;
    std::string ansiPath(path.begin(), path.end());
    if (initStream(&config, &samplesPerChunk, &bufferSize, &stream) == 0) {
        std::vector<BYTE> output(bufferSize);
        FILE* file = fopen(ansiPath.c_str(), "wb");
        const size_t chunk = samplesPerChunk * 2;
        DWORD produced = 0;
        for (size_t offset = 0; file && offset < pcm.size(); offset += chunk) {
            const size_t bytes = std::min(chunk, pcm.size() - offset);
            SHORT* samples = reinterpret_cast<SHORT*>(const_cast<BYTE*>(pcm.data() + offset));
            if (encodeChunk(stream, static_cast<DWORD>(bytes / 2), samples, output.data(), &produced) == 0)
                fwrite(output.data(), 1, produced, file);
        }
        if (file && deinitStream(stream, output.data(), &produced) == 0)
            fwrite(output.data(), 1, produced, file);
        closeStream(stream);
        if (file)
            fclose(file);
        writeInfoTag(stream, ansiPath.c_str());
        seconds = ThreadCpuSeconds() - start;
    }
    FreeLibrary(lame);
    return seconds;
}

// CPU seconds of one ffmpeg run on the PCM file with the given output options, as its
// -benchmark line reports them ("bench: utime=1.234s stime=0.012s rtime=..."); -1 when it failed.
double FfmpegCpuSeconds(const TempFolder& folder, const std::wstring& pcmPath, const std::string& output)
{
    std::string log;
    const int status = RunLinuxCommand(folder.Path(),
                                       "ffmpeg -hide_banner -nostats -benchmark -y -f s16le -ar 44100 -ac 2 -i " +
                                           ShellQuote(UnixPath(pcmPath)) + " " + output,
                                       &log, 600000);
    const size_t utime = log.find("utime=");
    const size_t stime = log.find("stime=");
    if (status != 0 || utime == std::string::npos || stime == std::string::npos) {
        fprintf(stderr, "ffmpeg failed (%d): %s\n", status, log.c_str());
        return -1;
    }
    return atof(log.c_str() + utime + 6) + atof(log.c_str() + stime + 6);
}

// The host's LAME on the same PCM: quality 3 is what LAME chooses when nobody sets one, as the
// DLL's configuration leaves it, and the DLL is told to keep the bit reservoir off.
double EncodeNatively(const TempFolder& folder, const std::wstring& pcmPath, const std::wstring& path)
{
    return FfmpegCpuSeconds(folder, pcmPath,
                            "-c:a libmp3lame -b:a 128k -joint_stereo 1 -compression_level 3 -reservoir 0 -f mp3 " +
                                ShellQuote(UnixPath(path)));
}

// ffmpeg's own part of that run: starting, reading the PCM and passing it on, without encoding.
double FfmpegWithoutEncoding(const TempFolder& folder, const std::wstring& pcmPath)
{
    return FfmpegCpuSeconds(folder, pcmPath, "-c:a copy -f null -");
}

} // namespace

int main()
{
    AfxSetMessageBoxHook(&PrintBox);
    const std::vector<BYTE> pcm = MakePcm();
    const TempFolder folder;
    const std::wstring wrapperFile = (folder / L"wrapper.mp3");
    const std::wstring directFile = (folder / L"direct.mp3");
    const std::wstring nativeFile = (folder / L"native.mp3");
    const std::wstring pcmFile = (folder / L"input.raw");
    TempFolder::Write(pcmFile, std::string(pcm.begin(), pcm.end()));

    // Best of a few alternating rounds, so a busy machine disturbs both sides alike.
    double wrapper = 1e30;
    double direct = 1e30;
    double native = 1e30;
    double ffmpegOnly = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        const double w = EncodeThroughWrapper(pcm, wrapperFile);
        const double d = EncodeDirectly(pcm, directFile);
        const double n = EncodeNatively(folder, pcmFile, nativeFile);
        const double f = FfmpegWithoutEncoding(folder, pcmFile);
        if (w <= 0 || d <= 0 || n <= 0 || f < 0) {
            fprintf(stderr, "encoding failed (is lame_enc.dll beside the benchmark, ffmpeg on the host?)\n");
            return 1;
        }
        wrapper = std::min(wrapper, w);
        direct = std::min(direct, d);
        native = std::min(native, n);
        ffmpegOnly = std::min(ffmpegOnly, f);
    }

    const double wrapperSpeed = kSeconds / wrapper;
    const double directSpeed = kSeconds / direct;
    printf("MP3 encoding of %d s of 44100 Hz 16-bit stereo PCM at 128 kbit/s, best of %d rounds\n", kSeconds,
           kRounds);
    printf("  through CMp3Encoder (4096-byte blocks): %.1f s of audio per CPU second (%.3f CPU s)\n", wrapperSpeed,
           wrapper);
    printf("  beEncodeChunk directly (encoder chunks): %.1f s of audio per CPU second (%.3f CPU s)\n", directSpeed,
           direct);
    // Without ffmpeg's own part, so that the host's LAME is not made to look slower than it is.
    const double nativeLame = std::max(native - ffmpegOnly, 1e-3);
    const double nativeSpeed = kSeconds / nativeLame;
    printf("  host's LAME (ffmpeg's libmp3lame): %.1f s of audio per CPU second (%.3f CPU s: ffmpeg %.3f, "
           "of which %.3f without encoding)\n",
           nativeSpeed, nativeLame, native, ffmpegOnly);
    printf("  wrapper speed / direct speed: %.3f (wrapper cost %+.1f %%)\n", wrapperSpeed / directSpeed,
           (wrapper / direct - 1) * 100);
    printf("  lame_enc.dll through CMp3Encoder / host's LAME: %.3f (goal: at least 0.9)\n",
           wrapperSpeed / nativeSpeed);
    return 0;
}
