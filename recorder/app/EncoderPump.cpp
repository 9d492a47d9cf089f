#include "EncoderPump.h"

#include "QueueBuffer.h"

namespace {

// Moves one block from the ring into the encoder: the count moved, 0 when the ring is empty
// or there is none, -1 when the encoder failed on it.
int MoveBlock(CQueueBuffer* ring, const std::function<bool(const WAVEHDR& block)>& encode)
{
    BYTE block[kPumpBlockBytes];
    const int count = ring ? ring->Read(block, kPumpBlockBytes) : 0;
    if (count > 0) {
        WAVEHDR header = {};
        header.lpData = reinterpret_cast<LPSTR>(block);
        header.dwBytesRecorded = static_cast<DWORD>(count);
        if (!encode(header))
            return -1;
    }
    return count;
}

} // namespace

bool DrainRing(CQueueBuffer* ring, const std::function<bool(const WAVEHDR& block)>& encode,
               const std::function<bool()>& until)
{
    while (!until()) {
        const int moved = MoveBlock(ring, encode);
        if (moved < 0)
            return false;
        if (moved == 0)
            break;
    }
    return true;
}

bool RunEncoderPump(CQueueBuffer* ring, const EncoderPumpSteps& steps)
{
    // A pause lasts a timer tick on Windows (15.6 ms by default): one block a turn would fall
    // behind the capture after a stall, so each turn empties the ring first. A Stop ends a
    // turn between two blocks, even when the encoder cannot keep up.
    while (!steps.stopping()) {
        if (!DrainRing(ring, steps.encode, steps.stopping))
            return false;
        steps.pause();
    }
    return true;
}
