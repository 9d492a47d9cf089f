#pragma once
// The two waiting lines of the mixer and the rule that pairs them. Each line keeps a copy of
// what its input delivered, sample by sample, so that a source gets its buffers back at once
// and never stops for want of one while its partner is late. Lines pair equal byte spans:
// the longer of two fronts keeps its remainder for the next sample of the other input, so
// inputs that deliver in buffers of different sizes stay together; equal buffers pair one
// to one.
//
// Both lines stand on one timeline, counted in bytes of the take since streaming started:
// each line's position is that of its oldest waiting byte. Mixing moves both positions
// together. When one input stays silent too long, the other's audio passes alone and only
// its position moves; the silent input then owes that span, and when its late audio comes
// in, the part that covers time already passed is dropped, so that the rest meets the other
// input's audio of the same time. Only what a line brings faster than the other counts as
// late: audio that comes no faster than the other input's (its device lost those frames, or
// kept only the newest of them) is taken as current instead: once the other input has
// waited for it as long as for a silent partner, the newest audio of the two lines is taken
// to be of the same time.

#include <cstddef>
#include <deque>
#include <vector>

class InputPairing {
public:
    // Start and stop of a stretch of audio, in the inputs' 100 ns units; either may be
    // unknown.
    struct Times {
        bool hasStart;
        bool hasStop;
        long long start;
        long long stop;
    };

    struct Span {
        const unsigned char* data;
        std::size_t length;
        Times times;
    };

    // What the filter knows of its inputs, apart from what waits here.
    struct Inputs {
        bool ended[2];
        // How long audio waits for a silent partner before it passes alone, in bytes.
        std::size_t stallBytes;
        // Each input's own buffer length: the wait for a partner allows for one of its
        // buffers on top of stallBytes, since a whole buffer is due at once.
        std::size_t bufferBytes[2];
    };

    enum class Action {
        Wait,     // nothing can go until more arrives
        Mix,      // the two fronts, `length` bytes of each
        Alone,    // `length` bytes of line `line`'s front, without a partner
        Drop,     // `length` bytes of line `line`'s front cover time already passed
        Realign,  // line `line`'s late audio is current: its newest meets the other's newest
    };
    enum class Level {
        Unchanged, // the other input has ended: one source goes on by itself
        Half,      // the other input is silent: a mix with silence, at the mix's level
    };
    struct Step {
        Action action;
        int line;
        std::size_t length;
        Level level;
    };

    // Input 0 goes to line 0; any other index to line 1. A zero-length sample takes a place
    // in its line like any other, but does not end a silence.
    void Push(int input, const unsigned char* data, std::size_t length, const Times& times);

    // What to do next; Take carries it out once the filter has delivered what it gives.
    Step NextStep(const Inputs& inputs) const;
    void Take(const Step& step);

    bool IsEmpty(int input) const { return m_lines[Line(input)].empty(); }
    // The bytes waiting in the line.
    std::size_t QueuedBytes(int input) const { return m_queued[Line(input)]; }
    // What is left of the line's oldest sample, with its share of the sample's times; call
    // only when the line is not empty.
    Span Front(int input) const;

    // Empties the line; its input starts again at the other line's place in time.
    void Clear(int input);
    // Empties both lines and starts the timeline again.
    void Clear();

private:
    struct Chunk {
        std::vector<unsigned char> bytes;
        std::size_t offset;
        Times times;
    };

    static int Line(int input) { return input == 0 ? 0 : 1; }
    // Bytes of the other line's time already passed that this line has not delivered yet.
    unsigned long long Owed(int line) const;
    // Bytes that arrived after the line's oldest sample, which has waited that long.
    std::size_t Behind(int line) const;
    // Bytes the line holds beyond what the other line holds.
    std::size_t Surplus(int line) const;
    Step OwedStep(int line, const Inputs& inputs) const;
    void RealignToNewest(int line);
    void Consume(int line, std::size_t length);

    std::deque<Chunk> m_lines[2];
    std::size_t m_queued[2] = {0, 0};
    unsigned long long m_position[2] = {0, 0};
    // Declared silent: the other line's audio passes alone until this input delivers again.
    bool m_stalled[2] = {false, false};
    // Storage of samples that left, reused so that a steady stream allocates nothing.
    std::vector<std::vector<unsigned char>> m_spare;
};

// The times of `length` bytes from `offset` on of a stretch of `whole` bytes with these
// times, in proportion; a part that does not start at 0 has a start only when the whole has
// a stop too.
InputPairing::Times PartOfTimes(const InputPairing::Times& times, std::size_t whole,
                                std::size_t offset, std::size_t length);
