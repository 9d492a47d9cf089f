#include "InputPairing.h"

#include <algorithm>

namespace {

// How long a line waits for its partner: the stall bound and one of the partner's buffers;
// no bound while the stall bound is unknown (the largest value).
std::size_t PartnerBound(const InputPairing::Inputs& inputs, int partner)
{
    const std::size_t buffer = inputs.bufferBytes[partner];
    if (inputs.stallBytes > static_cast<std::size_t>(-1) - buffer)
        return static_cast<std::size_t>(-1);
    return inputs.stallBytes + buffer;
}

// start + duration * bytes / whole, without overflow for any sample a buffer can hold.
long long TimeAt(const InputPairing::Times& times, std::size_t whole, std::size_t bytes)
{
    const long long duration = times.stop - times.start;
    const long long total = static_cast<long long>(whole);
    const long long part = static_cast<long long>(bytes);
    return times.start + duration / total * part + duration % total * part / total;
}

} // namespace

InputPairing::Times PartOfTimes(const InputPairing::Times& times, std::size_t whole,
                                std::size_t offset, std::size_t length)
{
    if (offset == 0 && length == whole)
        return times;
    InputPairing::Times part = {false, false, 0, 0};
    if (!times.hasStart)
        return part;
    if (!times.hasStop || whole == 0) {
        part.hasStart = offset == 0;
        part.start = times.start;
        return part;
    }
    part.hasStart = part.hasStop = true;
    part.start = TimeAt(times, whole, offset);
    part.stop = TimeAt(times, whole, offset + length);
    return part;
}

void InputPairing::Push(int input, const unsigned char* data, std::size_t length,
                        const Times& times)
{
    std::vector<unsigned char> bytes;
    if (!m_spare.empty()) {
        bytes = std::move(m_spare.back());
        m_spare.pop_back();
    }
    bytes.assign(data, data + length);
    const int line = Line(input);
    m_lines[line].push_back(Chunk{std::move(bytes), 0, times});
    m_queued[line] += length;
    // An empty sample says nothing of the device: a silent input stays silent.
    if (length > 0)
        m_stalled[line] = false;
}

InputPairing::Span InputPairing::Front(int input) const
{
    const Chunk& front = m_lines[Line(input)].front();
    const std::size_t length = front.bytes.size() - front.offset;
    return {front.bytes.data() + front.offset, length,
            PartOfTimes(front.times, front.bytes.size(), front.offset, length)};
}

// A line that owes goes first: its late audio is dropped once it has all come in, or its
// audio is taken as current once the other line has waited for it (OwedStep). Then the
// lines pair; a line left alone passes once its partner has ended, or has stayed silent
// while the audio behind the line's oldest sample grew past the bound.
InputPairing::Step InputPairing::NextStep(const Inputs& inputs) const
{
    for (int line = 0; line < 2; ++line)
        if (!m_lines[line].empty() && Owed(line) > 0 && !inputs.ended[1 - line])
            return OwedStep(line, inputs);

    const bool waiting0 = !m_lines[0].empty();
    const bool waiting1 = !m_lines[1].empty();
    if (waiting0 && waiting1)
        return {Action::Mix, 0, std::min(Front(0).length, Front(1).length), Level::Half};
    if (!waiting0 && !waiting1)
        return {Action::Wait, 0, 0, Level::Half};
    const int line = waiting0 ? 0 : 1;
    const int partner = 1 - line;
    const std::size_t length = Front(line).length;
    if (inputs.ended[partner])
        return {Action::Alone, line, length, Level::Unchanged};
    if (m_stalled[partner] || Behind(line) >= PartnerBound(inputs, partner))
        return {Action::Alone, line, length, Level::Half};
    return {Action::Wait, 0, 0, Level::Half};
}

// What the line holds beyond the other (its surplus) came faster than real time and is late.
// All it owes has come once the surplus covers it, not merely once it holds that much: a
// line that lags (its clock runs slow, or it delivers in long buffers) holds its current
// audio. A drop takes as much from both, so once begun it goes on to the end. A line that
// comes no faster (each line may run one of its buffers ahead of the other) is taken as
// current after the bound: its device lost frames. So is one that came faster and then no
// more (its device kept only the newest of what it held): a device still catching up at
// twice real time or more would lead the other by more than the other has waited past the
// bound.
InputPairing::Step InputPairing::OwedStep(int line, const Inputs& inputs) const
{
    // An empty sample covers no time: it leaves, and the line still owes.
    if (Front(line).length == 0)
        return {Action::Drop, line, 0, Level::Half};
    const unsigned long long owed = Owed(line);
    const int other = 1 - line;
    const std::size_t surplus = Surplus(line);
    if (surplus >= owed) {
        const std::size_t length =
            static_cast<std::size_t>(std::min<unsigned long long>(Front(line).length, owed));
        return {Action::Drop, line, length, Level::Half};
    }
    if (m_lines[other].empty())
        return {Action::Wait, 0, 0, Level::Half};
    const unsigned long long allowance =
        static_cast<unsigned long long>(inputs.bufferBytes[line]) + inputs.bufferBytes[other];
    const std::size_t waited = Behind(other);
    const std::size_t bound = PartnerBound(inputs, line);
    if (waited >= bound && (surplus <= allowance || waited - bound >= surplus))
        return {Action::Realign, line, 0, Level::Half};
    return {Action::Wait, 0, 0, Level::Half};
}

void InputPairing::Take(const Step& step)
{
    switch (step.action) {
    case Action::Wait:
        break;
    case Action::Mix:
        Consume(0, step.length);
        Consume(1, step.length);
        break;
    case Action::Alone:
        if (step.level == Level::Half)
            m_stalled[1 - step.line] = true;
        Consume(step.line, step.length);
        break;
    case Action::Drop:
        Consume(step.line, step.length);
        break;
    case Action::Realign:
        RealignToNewest(step.line);
        break;
    }
}

// The newest audio of both lines came in at the same time. Where this line holds more, its
// surplus at the front covers time the other line has already passed and is still owed;
// where it holds less, the fronts meet and nothing of the other line is lost. The line owes
// more than its surplus (OwedStep drops it otherwise), so its position only moves on.
void InputPairing::RealignToNewest(int line)
{
    m_position[line] = m_position[1 - line] - Surplus(line);
}

std::size_t InputPairing::Surplus(int line) const
{
    const std::size_t other = m_queued[1 - line];
    return m_queued[line] > other ? m_queued[line] - other : 0;
}

unsigned long long InputPairing::Owed(int line) const
{
    const unsigned long long other = m_position[1 - line];
    return other > m_position[line] ? other - m_position[line] : 0;
}

std::size_t InputPairing::Behind(int line) const
{
    return m_lines[line].empty() ? 0 : m_queued[line] - Front(line).length;
}

// Takes `length` bytes from the front of the line (at most its remainder); a sample whose
// bytes are all taken leaves the line.
void InputPairing::Consume(int line, std::size_t length)
{
    std::deque<Chunk>& chunks = m_lines[line];
    Chunk& front = chunks.front();
    const std::size_t taken = std::min(length, front.bytes.size() - front.offset);
    front.offset += taken;
    m_queued[line] -= taken;
    m_position[line] += taken;
    if (front.offset == front.bytes.size()) {
        m_spare.push_back(std::move(front.bytes));
        chunks.pop_front();
    }
}

void InputPairing::Clear(int input)
{
    const int line = Line(input);
    for (Chunk& chunk : m_lines[line])
        m_spare.push_back(std::move(chunk.bytes));
    m_lines[line].clear();
    m_queued[line] = 0;
    m_position[line] = m_position[1 - line];
    m_stalled[line] = false;
}

void InputPairing::Clear()
{
    Clear(0);
    Clear(1);
    m_position[0] = m_position[1] = 0;
}
