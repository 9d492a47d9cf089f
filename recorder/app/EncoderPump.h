#pragma once
// The encoder pump's work, apart from its thread: the recording's PCM moved from the grabber's
// ring into the MP3 encoder in blocks of at most 4,096 bytes, a turn at a time with a pause
// between turns, until the recording stops.

#include <windows.h>
#include <mmsystem.h>

#include <functional>

class CQueueBuffer;

// The most the pump takes from the ring at once.
const int kPumpBlockBytes = 4096;

struct EncoderPumpSteps {
    // Hands one block to the encoder; false when the encoder failed on it.
    std::function<bool(const WAVEHDR& block)> encode;
    // True once the pump must end.
    std::function<bool()> stopping;
    // The pause between turns.
    std::function<void()> pause;
};

// Turns until steps.stopping() is true, each taking block after block until the ring is
// empty, then pausing. False when the encoder failed; the pump then ends.
bool RunEncoderPump(CQueueBuffer* ring, const EncoderPumpSteps& steps);

// Moves what the ring holds into the encoder, block after block, until it is empty or until()
// is true; false when the encoder failed.
bool DrainRing(CQueueBuffer* ring, const std::function<bool(const WAVEHDR& block)>& encode,
               const std::function<bool()>& until);
