#pragma once
// The two waiting lines of the mixer. Each line keeps a copy of what its input delivered,
// sample by sample, so that a source gets its buffers back at once and never stops for want
// of one while its partner is late. Lines pair equal byte spans in order of arrival: the
// longer of two fronts keeps its remainder for the next sample of the other input, so
// inputs that deliver in buffers of different sizes stay together; equal buffers pair one
// to one.

#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

class InputPairing {
public:
    struct Span {
        const unsigned char* data;
        std::size_t length;
    };

    // Input 0 goes to line 0; any other index to line 1. A zero-length sample takes a place
    // in its line like any other.
    void Push(int input, const unsigned char* data, std::size_t length);

    bool HasPair() const { return !m_lines[0].empty() && !m_lines[1].empty(); }
    bool IsEmpty(int input) const { return m_lines[Line(input)].empty(); }
    // The bytes waiting in the line.
    std::size_t QueuedBytes(int input) const { return m_queued[Line(input)]; }

    // What is left of the line's oldest sample; call only when the line is not empty.
    Span Front(int input) const;
    // The next span of each line to mix: equally long, the shorter front's remainder.
    std::pair<Span, Span> NextPair() const;

    // Takes `length` bytes from the front of the line (at most its remainder); a sample
    // whose bytes are all taken leaves the line.
    void Consume(int input, std::size_t length);
    void ConsumePair(std::size_t length);

    void Clear(int input);
    void Clear();

private:
    struct Chunk {
        std::vector<unsigned char> bytes;
        std::size_t offset;
    };

    static int Line(int input) { return input == 0 ? 0 : 1; }

    std::deque<Chunk> m_lines[2];
    std::size_t m_queued[2] = {0, 0};
    // Storage of samples that left, reused so that a steady stream allocates nothing.
    std::vector<std::vector<unsigned char>> m_spare;
};
