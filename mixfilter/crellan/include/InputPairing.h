#pragma once
// The two waiting lines of the mixer. Samples pair by order of arrival only: the n-th of
// input 0 goes with the n-th of input 1, whatever their time stamps. The lines hold what
// they are given (the mixer gives them counted references) and never copy sample data.

#include <deque>
#include <utility>

template <typename Sample>
class InputPairing {
public:
    // Input 0 goes to line 0; any other index to line 1.
    void Push(int input, Sample sample) { m_lines[input == 0 ? 0 : 1].push_back(sample); }

    bool HasPair() const { return !m_lines[0].empty() && !m_lines[1].empty(); }

    // The oldest sample of each line; call only when HasPair().
    std::pair<Sample, Sample> TakePair()
    {
        std::pair<Sample, Sample> pair(m_lines[0].front(), m_lines[1].front());
        m_lines[0].pop_front();
        m_lines[1].pop_front();
        return pair;
    }

    // The oldest sample waiting without a partner, line 0 looked at first.
    bool TakeUnpaired(Sample* sample)
    {
        for (auto& line : m_lines) {
            if (!line.empty()) {
                *sample = line.front();
                line.pop_front();
                return true;
            }
        }
        return false;
    }

    // Hands every waiting sample to `discard`, line 0 first, and empties both lines.
    template <typename Discard>
    void Clear(Discard discard)
    {
        for (auto& line : m_lines) {
            for (Sample sample : line)
                discard(sample);
            line.clear();
        }
    }

private:
    std::deque<Sample> m_lines[2];
};
