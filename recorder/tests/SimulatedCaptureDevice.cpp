/*
 * Turns a scripted device into the list of buffers it would deliver. One pass labels the captured
 * frames, leaving out lost ones; a second cuts them into buffers and times each arrival. No real
 * clock or randomness is used, so equal input gives equal output.
 */
#include "SimulatedCaptureDevice.h"

#include <algorithm>
#include <cmath>

std::vector<DeviceBuffer> SimulateDevice(const DeviceBehaviour& device, double until)
{
    const double gap = device.gapUntil - device.gapFrom;
    std::vector<uint32_t> captured;
    for (long i = 0;; ++i) {
        double t = device.start + i / (kDeviceRate * device.pace);
        if (device.gap == DeviceBehaviour::kStall && t >= device.gapFrom)
            t += gap;
        if (t >= until)
            break;
        if (device.gap == DeviceBehaviour::kLoss && t >= device.gapFrom && t < device.gapUntil)
            continue;
        captured.push_back(static_cast<uint32_t>(std::lround(t * kDeviceRate)) + 1);
    }
    std::vector<DeviceBuffer> buffers;
    double previous = 0;
    for (size_t at = 0; at < captured.size();) {
        size_t end = std::min<size_t>(at + kDeviceBufferFrames, captured.size());
        // The buffer it held when the loss began was full: the loss starts a new one.
        for (size_t n = at + 1; device.gap == DeviceBehaviour::kLoss && n < end; ++n)
            if (CapturedAt(captured[n]) >= device.gapUntil && CapturedAt(captured[n - 1]) < device.gapFrom)
                end = n;
        // A tail still filling at the end is never delivered, while a buffer cut short by a loss
        // is kept.
        if (end - at < kDeviceBufferFrames && end == captured.size())
            break;
        DeviceBuffer buffer;
        buffer.frames.assign(captured.begin() + at, captured.begin() + end);
        at = end;
        // Jitter that looks random but is the same in every run.
        const double jitter = device.jitter * ((buffers.size() * 7919) % 11) / 10.0;
        // With start 0, pace 1 and no jitter, the first buffer ends at 1323/44100 = 0.030 s and
        // arrives at 0.050 s.
        double arrival = CapturedAt(buffer.frames.back()) + 1.0 / kDeviceRate + kDeviceLatency + jitter;
        if ((device.gap == DeviceBehaviour::kLoss || device.gap == DeviceBehaviour::kHeldUp) &&
            arrival >= device.gapFrom && arrival < device.gapUntil)
            arrival = device.gapUntil + jitter;
        // Keeps arrivals in order: of two buffers held until gapUntil with jitters of 10 and 9 ms,
        // the second would otherwise come first.
        buffer.arrival = previous = std::max(arrival, previous);
        buffers.push_back(buffer);
    }
    return buffers;
}
