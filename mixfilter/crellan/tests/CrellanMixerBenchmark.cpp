// Throughput of the mixer for the system's format (16-bit stereo PCM) through a running
// graph into Wine's Sample Grabber, against a plain averaging loop over the same buffers.
// Real time needs 0.176 MB/s. Figures are printed for the capture buffers the recorder asks
// for (5,292 bytes) and for large buffers, where the per-buffer cost of the graph (buffer
// allocator waits and releases) is spread over more data; the mixer's arithmetic alone and
// one semaphore round trip, the unit of that per-buffer cost under Wine, are printed too.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "CrellanIds.h"
#include "MixerGraph.h"
#include "PcmMixing.h"

namespace {

const double kMegabyte = 1000.0 * 1000.0;
const double kRealTimeBytesPerSecond = 176400.0;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Pushes `pairs` pairs through the graph; returns the seconds taken, or a negative value.
double MixThroughGraph(const Bytes& a, const Bytes& b, int pairs)
{
    MixerGraph graph;
    const long size = static_cast<long>(a.size());
    PcmSource* source0 = graph.AddUnconnectedSource(16, size, 4);
    PcmSource* source1 = graph.AddUnconnectedSource(16, size, 4);
    if (FAILED(graph.ConnectSource(source0, 0)) || FAILED(graph.ConnectSource(source1, 1)) ||
        FAILED(graph.ConnectOutput()) || FAILED(graph.Run())) {
        std::fprintf(stderr, "could not build and run the graph\n");
        return -1;
    }
    graph.Grabbed()->SetKeeping(false);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < pairs; ++i) {
        if (source0->DeliverBytes(a) != S_OK || source1->DeliverBytes(b) != S_OK) {
            std::fprintf(stderr, "push %d failed\n", i);
            return -1;
        }
    }
    const double seconds = Seconds(start);
    const unsigned long long delivered = graph.Grabbed()->TotalBytes();
    graph.Stop();
    if (delivered != static_cast<unsigned long long>(pairs) * a.size()) {
        std::fprintf(stderr, "delivered %llu bytes, not %llu\n", delivered,
                     static_cast<unsigned long long>(pairs) * a.size());
        return -1;
    }
    return seconds;
}

double MixWithPlainLoop(const Bytes& a, const Bytes& b, Bytes& out, int pairs)
{
    const std::size_t values = a.size() / 2;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < pairs; ++i) {
        const short* va = reinterpret_cast<const short*>(a.data());
        const short* vb = reinterpret_cast<const short*>(b.data());
        short* vo = reinterpret_cast<short*>(out.data());
        for (std::size_t k = 0; k < values; ++k)
            vo[k] = static_cast<short>((va[k] >> 1) + (vb[k] >> 1));
        // Keeps the compiler from folding the iterations into one.
        __asm__ __volatile__("" : : "r"(vo) : "memory");
    }
    return Seconds(start);
}

double MixWithMixerArithmetic(const Bytes& a, const Bytes& b, Bytes& out, int pairs)
{
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < pairs; ++i) {
        MixPcmPair({a.data(), a.size()}, {b.data(), b.size()}, 16, 0, out.data(), out.size());
        __asm__ __volatile__("" : : "r"(out.data()) : "memory");
    }
    return Seconds(start);
}

double SemaphoreRoundTripMicroseconds()
{
    const int rounds = 20000;
    HANDLE semaphore = CreateSemaphoreW(nullptr, 1, 1, nullptr);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        WaitForSingleObject(semaphore, 0);
        ReleaseSemaphore(semaphore, 1, nullptr);
    }
    const double seconds = Seconds(start);
    CloseHandle(semaphore);
    return seconds / rounds * 1e6;
}

bool Report(long bufferBytes, int pairs)
{
    const Bytes a = Pattern(static_cast<std::size_t>(bufferBytes), 1);
    const Bytes b = Pattern(static_cast<std::size_t>(bufferBytes), 2);
    Bytes out(static_cast<std::size_t>(bufferBytes));
    const double megabytes = pairs * static_cast<double>(bufferBytes) / kMegabyte;

    const double graphSeconds = MixThroughGraph(a, b, pairs);
    if (graphSeconds < 0)
        return false;
    const double loopSeconds = MixWithPlainLoop(a, b, out, pairs);
    const double mixerSeconds = MixWithMixerArithmetic(a, b, out, pairs);

    const double graphRate = megabytes / graphSeconds;
    std::printf("%ld-byte buffers, %d pairs (%.1f MB of mixed output):\n", bufferBytes, pairs,
                megabytes);
    std::printf("  running graph:       %8.1f MB/s  (%.0f x real time, %.1f us per pair)\n",
                graphRate, graphRate * kMegabyte / kRealTimeBytesPerSecond,
                graphSeconds / pairs * 1e6);
    std::printf("  plain loop:          %8.1f MB/s\n", megabytes / loopSeconds);
    std::printf("  mixer arithmetic:    %8.1f MB/s\n", megabytes / mixerSeconds);
    std::printf("  graph / plain loop:  %8.2f\n", graphSeconds / loopSeconds);
    std::printf("  arithmetic / plain:  %8.2f\n", mixerSeconds / loopSeconds);
    return true;
}

} // namespace

int main()
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
        return 1;
    std::printf("Mixer benchmark, 16-bit stereo PCM (real time: 0.176 MB/s)\n");
    const bool ok = Report(5292, 20000) && Report(88200, 2000);
    std::printf("Semaphore wait and release under this platform: %.1f us\n",
                SemaphoreRoundTripMicroseconds());
    CoUninitialize();
    return ok ? 0 : 1;
}
