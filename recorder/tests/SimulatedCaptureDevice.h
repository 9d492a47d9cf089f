#pragma once
// A capture device as real ones behave, on a scripted clock: it starts some time after the
// take's clock, its clock runs a little off, it stalls or loses frames, and its buffers arrive
// a latency after their last frame, with the jitter of a busy machine. Every frame carries the
// moment it was captured, so where a recording lays it shows against where it belongs.

#include <cstdint>
#include <vector>

const long kDeviceRate = 44100;
const long kDeviceBufferFrames = 1323;
// From the capture of a buffer's last frame to its arrival, before jitter: the least the
// recorder allows for.
const double kDeviceLatency = 0.020;

struct DeviceBehaviour {
    double start = 0;     // its first frame, seconds on the take's clock
    double pace = 1;      // frames it captures per frame of the nominal rate
    enum Gap { kNone, kStall, kLoss, kHeldUp } gap = kNone;
    // kStall: it captures nothing meanwhile, and the buffer it was filling fills after. kLoss:
    // its thread is held up (Wine's capture filter): the buffer it held, full, arrives at the
    // end, and what it captured meanwhile is lost. kHeldUp: its buffers due meanwhile arrive
    // at the end, nothing lost.
    double gapFrom = 0;
    double gapUntil = 0;
    double jitter = 0.010; // the most a buffer arrives late by, beyond the latency
};

struct DeviceBuffer {
    double arrival;
    std::vector<uint32_t> frames; // each frame's capture moment, in 1/44100 s on the take's clock, plus 1
};

// Capture moment of a frame from its label; labels are never 0, which stands for silence.
inline double CapturedAt(uint32_t label)
{
    return (label - 1) / static_cast<double>(kDeviceRate);
}

// The buffers of a device that captures until `until` seconds, in order of arrival.
std::vector<DeviceBuffer> SimulateDevice(const DeviceBehaviour& device, double until);
