#include "InputPairing.h"

#include <algorithm>

void InputPairing::Push(int input, const unsigned char* data, std::size_t length)
{
    std::vector<unsigned char> bytes;
    if (!m_spare.empty()) {
        bytes = std::move(m_spare.back());
        m_spare.pop_back();
    }
    bytes.assign(data, data + length);
    m_lines[Line(input)].push_back(Chunk{std::move(bytes), 0});
    m_queued[Line(input)] += length;
}

InputPairing::Span InputPairing::Front(int input) const
{
    const Chunk& front = m_lines[Line(input)].front();
    return {front.bytes.data() + front.offset, front.bytes.size() - front.offset};
}

std::pair<InputPairing::Span, InputPairing::Span> InputPairing::NextPair() const
{
    Span a = Front(0);
    Span b = Front(1);
    a.length = b.length = std::min(a.length, b.length);
    return {a, b};
}

void InputPairing::Consume(int input, std::size_t length)
{
    std::deque<Chunk>& line = m_lines[Line(input)];
    Chunk& front = line.front();
    const std::size_t taken = std::min(length, front.bytes.size() - front.offset);
    front.offset += taken;
    m_queued[Line(input)] -= taken;
    if (front.offset == front.bytes.size()) {
        m_spare.push_back(std::move(front.bytes));
        line.pop_front();
    }
}

void InputPairing::ConsumePair(std::size_t length)
{
    Consume(0, length);
    Consume(1, length);
}

void InputPairing::Clear(int input)
{
    std::deque<Chunk>& line = m_lines[Line(input)];
    for (Chunk& chunk : line)
        m_spare.push_back(std::move(chunk.bytes));
    line.clear();
    m_queued[Line(input)] = 0;
}

void InputPairing::Clear()
{
    Clear(0);
    Clear(1);
}
