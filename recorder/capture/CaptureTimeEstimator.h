#pragma once
// When the frames of a capture device's buffers were captured, on the take's clock, judged
// from when the buffers arrive: a device's own stamps cannot be trusted (Wine's audio capture
// filter stamps its first buffer 0 however late it started). A buffer arrives at least a
// latency after its last frame was captured; while the arrivals only jitter around that,
// each buffer follows the previous one on the expected course, so that a late buffer moves
// nothing. When the arrivals leave the course (frames lost, a device that stalled, a clock
// running off), the course jumps to them, once: forward leaves a span with no frames in it,
// backward overlaps what was placed already. Backward past a small tolerance: no jitter makes
// a buffer early, so one that ends after the course allows shows the course late (the buffer
// it started from was held up). Forward past a larger threshold, and only once a second late
// buffer confirms it, arriving apart from the first: buffers held up together come in a
// burst that catches up with the course, and the first late buffer after a loss may hold
// what was captured before it (Wine's capture filter hands over the one it held).
// A plain value on the streaming thread; its owner locks around it.

class CaptureTimeEstimator {
public:
    // Frames per second of the stream; the least seconds from the capture of a buffer's last
    // frame to the buffer's arrival; the most seconds by which the arrivals may come after the
    // course as jitter; and the most by which they may come before it.
    CaptureTimeEstimator(long framesPerSecond, double latency, double threshold, double tolerance);

    // The frame of the take's clock at which the first of `frames` frames was captured, for a
    // buffer that arrived `arrival` seconds after the clock started.
    long long Place(double arrival, long long frames);

private:
    // Where a buffer that arrived then ends by its arrival: the latest it can end.
    long long ArrivalEnd(double arrival) const;

    long m_framesPerSecond;
    double m_latency;
    long long m_threshold;
    long long m_tolerance;
    bool m_placed;
    // Where the next buffer starts on the course.
    long long m_next;
    // The previous buffer arrived past the threshold after the course, and when.
    bool m_lateBefore;
    double m_previousArrival;
};
