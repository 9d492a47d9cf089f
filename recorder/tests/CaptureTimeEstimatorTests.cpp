#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "CaptureTimeEstimator.h"
#include "SimulatedCaptureDevice.h"

namespace {

// Jitter up to this much moves nothing; a loss, a stall or a drift past it is followed.
const double kThreshold = 0.060;
// A buffer earlier than the course by more than this sets it back.
const double kTolerance = 0.020;
DeviceBehaviour Behaviour(double start, double pace, DeviceBehaviour::Gap gap, double from, double until,
                          double jitter)
{
    DeviceBehaviour device;
    device.start = start;
    device.pace = pace;
    device.gap = gap;
    device.gapFrom = from;
    device.gapUntil = until;
    device.jitter = jitter;
    return device;
}

// Every buffer of a simulated device is placed where its first frame was captured, within
// `tolerance`, with at most `jumps` breaks in the course; but the first buffer after a stall
// cannot be told from one held up, and stays on the course (`misplaced`).
TEST(CaptureTimeEstimator, PlacesEachBufferWhereItWasCaptured)
{
    const struct {
        const char* name;
        DeviceBehaviour device;
        double seconds;
        double tolerance;
        int jumps;
        int misplaced;
    } cases[] = {
        {"on time", Behaviour(0, 1, DeviceBehaviour::kNone, 0, 0, 0.010), 5, 0.015, 0, 0},
        {"jitter up to 50 ms", Behaviour(0, 1, DeviceBehaviour::kNone, 0, 0, 0.050), 5, 0.055, 0, 0},
        {"started 80 ms late", Behaviour(0.080, 1, DeviceBehaviour::kNone, 0, 0, 0.010), 5, 0.015, 0, 0},
        // The course starts at the first arrival; the buffers that follow on time show it late.
        {"first buffers held up 50 ms", Behaviour(0, 1, DeviceBehaviour::kHeldUp, 0, 0.100, 0.010), 5, 0.015, 1, 2},
        {"held up 100 ms, nothing lost", Behaviour(0, 1, DeviceBehaviour::kHeldUp, 1.0, 1.1, 0.010), 5, 0.015, 0, 0},
        {"held up 250 ms, nothing lost", Behaviour(0, 1, DeviceBehaviour::kHeldUp, 1.0, 1.25, 0.010), 5, 0.015, 0, 0},
        {"200 ms lost", Behaviour(0, 1, DeviceBehaviour::kLoss, 0.5, 0.7, 0.010), 5, 0.015, 1, 0},
        {"stalled 2 s", Behaviour(0, 1, DeviceBehaviour::kStall, 0.3, 2.3, 0.010), 5, 0.015, 1, 1},
        // A slow clock is followed within the threshold, a fast one within the tolerance, in a
        // few jumps.
        {"0.5 % fast", Behaviour(0, 1.005, DeviceBehaviour::kNone, 0, 0, 0.010), 30, kTolerance + 0.015, 8, 0},
        {"0.5 % slow", Behaviour(0, 0.995, DeviceBehaviour::kNone, 0, 0, 0.010), 30, kThreshold + 0.015, 6, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureTimeEstimator estimator(kDeviceRate, kDeviceLatency, kThreshold, kTolerance);
        int jumps = 0;
        int misplaced = 0;
        long long end = 0;
        bool first = true;
        for (const DeviceBuffer& buffer : SimulateDevice(c.device, c.seconds)) {
            const long long frames = static_cast<long long>(buffer.frames.size());
            const long long start = estimator.Place(buffer.arrival, frames);
            if (!first && start != end)
                ++jumps;
            first = false;
            end = start + frames;
            const double error = start / static_cast<double>(kDeviceRate) - CapturedAt(buffer.frames.front());
            misplaced += std::fabs(error) > c.tolerance;
        }
        EXPECT_LE(jumps, c.jumps);
        EXPECT_LE(misplaced, c.misplaced);
    }
}

// A buffer that ends after it arrived cannot be: a course that runs ahead of the arrivals by
// more than the tolerance is set back at once, to the buffer's arrival.
TEST(CaptureTimeEstimator, ACourseAheadOfTheArrivalsIsSetBackAtOnce)
{
    const long frames = 4000;
    CaptureTimeEstimator estimator(kDeviceRate, 0.0, kThreshold, kTolerance);
    EXPECT_EQ(estimator.Place(1.0, frames), kDeviceRate - frames);
    // Arrived early against the course by less than the tolerance: the course stands.
    EXPECT_EQ(estimator.Place(1.0 + (frames - 0.8 * kTolerance * kDeviceRate) / kDeviceRate, frames), kDeviceRate);
    // Early by more: the buffer ends where it arrived.
    const double arrival = 1.0 + (2 * frames - 1.2 * kTolerance * kDeviceRate) / kDeviceRate;
    EXPECT_EQ(estimator.Place(arrival, frames), std::llround(arrival * kDeviceRate) - frames);
}

} // namespace
