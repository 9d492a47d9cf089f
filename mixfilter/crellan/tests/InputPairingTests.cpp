// The mixer's pairing rule on its own, as tables: what each input pushes, and the steps the
// rule then takes until it waits. Every byte an input pushes is its place in that input's
// stream, so a step shows which times of the two inputs meet.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InputPairing.h"

namespace {

using Bytes = std::vector<unsigned char>;

const InputPairing::Times kNoTimes = {false, false, 0, 0};

struct Push {
    int input;
    std::size_t length;
};

// A round of pushes and the steps the rule takes after them.
struct Round {
    std::vector<Push> pushes;
    std::vector<std::string> steps;
};

struct Row {
    const char* name;
    bool ended[2];
    std::size_t bufferBytes[2];
    std::vector<Round> rounds;
};

// Audio waits for a silent partner while 8 bytes and one of the partner's buffers arrive
// behind the oldest waiting sample.
const std::size_t kStallBytes = 8;

std::string Describe(const InputPairing& pairing, const InputPairing::Step& step)
{
    switch (step.action) {
    case InputPairing::Action::Wait:
        return "wait";
    case InputPairing::Action::Mix:
        return "mix " + std::to_string(step.length) + " at " +
               std::to_string(step.length ? pairing.Front(0).data[0] : 0) + "/" +
               std::to_string(step.length ? pairing.Front(1).data[0] : 0);
    case InputPairing::Action::Alone:
        return "alone " + std::to_string(step.line) + " " + std::to_string(step.length) + " at " +
               std::to_string(pairing.Front(step.line).data[0]) +
               (step.level == InputPairing::Level::Half ? " half" : " unchanged");
    case InputPairing::Action::Drop:
        return "drop " + std::to_string(step.line) + " " + std::to_string(step.length) + " at " +
               std::to_string(step.length ? pairing.Front(step.line).data[0] : 0);
    case InputPairing::Action::Realign:
        return "realign " + std::to_string(step.line);
    }
    return "?";
}

std::vector<std::string> Run(InputPairing& pairing, const InputPairing::Inputs& inputs)
{
    std::vector<std::string> steps;
    for (;;) {
        const InputPairing::Step step = pairing.NextStep(inputs);
        if (step.action == InputPairing::Action::Wait)
            return steps;
        steps.push_back(Describe(pairing, step));
        pairing.Take(step);
        if (steps.size() > 100)
            return steps;
    }
}

void Play(const Row& row)
{
    const InputPairing::Inputs inputs = {{row.ended[0], row.ended[1]},
                                         kStallBytes,
                                         {row.bufferBytes[0], row.bufferBytes[1]}};
    InputPairing pairing;
    std::size_t next[2] = {0, 0};
    for (std::size_t r = 0; r < row.rounds.size(); ++r) {
        for (const Push& push : row.rounds[r].pushes) {
            Bytes bytes(push.length);
            for (unsigned char& byte : bytes)
                byte = static_cast<unsigned char>(next[push.input]++);
            pairing.Push(push.input, bytes.data(), bytes.size(), kNoTimes);
        }
        EXPECT_EQ(Run(pairing, inputs), row.rounds[r].steps) << row.name << ", round " << r;
    }
}

std::vector<Push> Repeat(int input, std::size_t length, std::size_t times)
{
    return std::vector<Push>(times, Push{input, length});
}

// Input 1 comes `faster` times as fast as input 0, 2 bytes a push, input 1 first.
std::vector<Push> Periods(std::size_t periods, std::size_t faster = 1)
{
    std::vector<Push> pushes;
    for (std::size_t i = 0; i < periods; ++i) {
        for (std::size_t k = 0; k < faster; ++k)
            pushes.push_back({1, 2});
        pushes.push_back({0, 2});
    }
    return pushes;
}

// `count` steps that each take 2 bytes of one input, from byte `from` on ("drop 1 2 at 0").
std::vector<std::string> Each2(const std::string& what, std::size_t from, std::size_t count,
                               const std::string& after = "")
{
    std::vector<std::string> steps;
    for (std::size_t i = 0; i < count; ++i)
        steps.push_back(what + " 2 at " + std::to_string(from + 2 * i) + after);
    return steps;
}

// `count` pairs of 2 bytes: input 0's from byte `from0` on meet input 1's from `from1` on.
std::vector<std::string> Mixes(std::size_t from0, std::size_t from1, std::size_t count)
{
    std::vector<std::string> steps;
    for (std::size_t i = 0; i < count; ++i)
        steps.push_back("mix 2 at " + std::to_string(from0 + 2 * i) + "/" + std::to_string(from1 + 2 * i));
    return steps;
}

template <typename T>
std::vector<T> Then(std::vector<T> first, const std::vector<T>& more)
{
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

TEST(InputPairing, PairsEqualSpansOfBothInputs)
{
    const Row rows[] = {
        {"in order of arrival",
         {false, false},
         {2, 2},
         {{Repeat(0, 2, 3), {}}, {{{1, 2}}, {"mix 2 at 0/0"}}, {{{1, 2}}, {"mix 2 at 2/2"}}}},
        {"unequal buffers, byte for byte",
         {false, false},
         {2, 4},
         {{Repeat(0, 2, 4), {}},
          {{{1, 4}, {1, 3}}, {"mix 2 at 0/0", "mix 2 at 2/2", "mix 2 at 4/4", "mix 1 at 6/6"}},
          {{{1, 1}}, {"mix 1 at 7/7"}}}},
        {"empty samples",
         {false, false},
         {2, 2},
         {{{{0, 0}, {1, 0}}, {"mix 0 at 0/0"}}, {{{0, 0}, {0, 2}, {1, 2}}, {"mix 0 at 0/0", "mix 2 at 0/0"}}}},
        {"a partner in long buffers is waited for",
         {false, false},
         {2, 12},
         {{Repeat(0, 2, 10), {}}, {{{1, 12}}, {"mix 2 at 0/0", "mix 2 at 2/2", "mix 2 at 4/4", "mix 2 at 6/6",
                                                "mix 2 at 8/8", "mix 2 at 10/10"}}}},
    };
    for (const Row& row : rows)
        Play(row);
}

// Input 1 stays silent: input 0's audio waits until 8 bytes and one 2-byte buffer of input 1
// are behind its oldest sample, then passes alone at the mix's level, and as it comes.
// Then input 1 comes back.
TEST(InputPairing, SilentInputsLateAudioKeepsItsTime)
{
    Round silent = {Repeat(0, 2, 5), {}};
    const Round stalled = {{{0, 2}}, {"alone 0 2 at 0 half", "alone 0 2 at 2 half", "alone 0 2 at 4 half",
                     "alone 0 2 at 6 half", "alone 0 2 at 8 half", "alone 0 2 at 10 half"}};
    const Round asItComes = {{{0, 2}}, {"alone 0 2 at 12 half"}};
    const Row rows[] = {
        {"caught up: what covers the time passed is dropped, the rest meets its own time",
         {false, false},
         {2, 2},
         {silent, stalled, asItComes,
          {{{1, 6}}, {}},
          {{{1, 10}}, {"drop 1 6 at 0", "drop 1 8 at 6"}},
          {{{1, 2}, {0, 2}}, {"mix 2 at 14/14"}}}},
        {"caught up while input 0 waits",
         {false, false},
         {2, 2},
         {silent, stalled, asItComes,
          {{{1, 2}, {0, 2}, {0, 2}}, {}},
          {{{1, 14}}, {}},
          {{{1, 2}}, {"drop 1 2 at 0", "drop 1 12 at 2", "mix 2 at 14/14", "mix 2 at 16/16"}}}},
        {"lost frames: taken as current once input 0 has waited the bound",
         {false, false},
         {2, 2},
         {silent, stalled, asItComes,
          {{{1, 2}, {0, 2}, {1, 2}, {0, 2}, {1, 2}, {0, 2}, {1, 2}, {0, 2}, {1, 2}, {0, 2}}, {}},
          {{{1, 2}, {0, 2}},
           {"realign 1", "mix 2 at 14/0", "mix 2 at 16/2", "mix 2 at 18/4", "mix 2 at 20/6", "mix 2 at 22/8",
            "mix 2 at 24/10"}}}},
        {"taken as current, its surplus over input 0 is late",
         {false, false},
         {2, 2},
         {silent, stalled, asItComes,
          {{{1, 3}, {0, 2}, {1, 2}, {0, 2}, {1, 2}, {0, 2}, {1, 2}, {0, 2}, {1, 2}, {0, 2}}, {}},
          {{{1, 2}, {0, 2}},
           {"realign 1", "drop 1 1 at 0", "mix 2 at 14/1", "mix 2 at 16/3", "mix 2 at 18/5", "mix 2 at 20/7",
            "mix 2 at 22/9", "mix 2 at 24/11"}}}},
        // Input 1's device kept only the last 6 of the 14 bytes it was held for: those 6 are
        // late, and its live audio meets input 0's from byte 14 on.
        {"caught up in part: only what it brings beyond input 0 is late",
         {false, false},
         {2, 2},
         Then(Then({silent, stalled, asItComes, {{{1, 6}}, {}}}, std::vector<Round>(8, Round{Periods(1), {}})),
              {{Periods(1), Then<std::string>({"realign 1", "drop 1 6 at 0"}, Mixes(14, 6, 9))}})},
        // Input 0 passes 30 bytes alone; input 1 then catches up at twice real time, still
        // behind when input 0 has waited as long as for a silent partner.
        {"caught up at twice real time past the bound: late, not current",
         {false, false},
         {2, 2},
         Then(Then({silent, stalled, asItComes, {Repeat(0, 2, 8), Each2("alone 0", 14, 8, " half")}},
                   std::vector<Round>(13, Round{Periods(1, 2), {}})),
              {{Repeat(1, 2, 2), Then(Each2("drop 1", 0, 15), Mixes(30, 30, 13))}})},
        // An empty sample from the silent input says nothing of its device: input 0 goes on
        // alone, and what input 1 brings late is still late.
        {"an empty sample while silent",
         {false, false},
         {2, 2},
         {silent, stalled, asItComes,
          {{{1, 0}}, {"drop 1 0 at 0"}},
          {Repeat(0, 2, 6), Each2("alone 0", 14, 6, " half")},
          {{{1, 26}}, {"drop 1 26 at 0"}},
          {{{0, 2}, {1, 2}}, {"mix 2 at 26/26"}}}},
        {"an ended partner: unchanged, at once",
         {false, true},
         {2, 2},
         {{{{0, 3}}, {"alone 0 3 at 0 unchanged"}}}},
    };
    for (const Row& row : rows)
        Play(row);
}

TEST(InputPairing, ClearEmptiesOneLineOrBoth)
{
    const InputPairing::Inputs inputs = {{false, false}, kStallBytes, {2, 2}};
    InputPairing pairing;
    const Bytes one = {1};
    pairing.Push(1, one.data(), 1, kNoTimes);
    pairing.Push(0, one.data(), 1, kNoTimes);
    pairing.Push(0, one.data(), 1, kNoTimes);
    pairing.Take(pairing.NextStep(inputs));
    EXPECT_EQ(pairing.QueuedBytes(0), 1u) << "one byte of input 0 left after the pair";
    pairing.Clear(0);
    EXPECT_TRUE(pairing.IsEmpty(0));
    EXPECT_EQ(pairing.QueuedBytes(0), 0u);
    pairing.Push(1, one.data(), 1, kNoTimes);
    pairing.Clear();
    EXPECT_TRUE(pairing.IsEmpty(0));
    EXPECT_TRUE(pairing.IsEmpty(1));
    EXPECT_EQ(pairing.QueuedBytes(1), 0u);
}

// After a flush an input starts again where the other one stands: its first audio is not
// taken for late audio of the time the other passed alone meanwhile.
TEST(InputPairing, FlushedInputStartsAtTheOtherOnesTime)
{
    const InputPairing::Inputs inputs = {{false, false}, kStallBytes, {2, 2}};
    InputPairing pairing;
    const Bytes two = {7, 7};
    for (int i = 0; i < 8; ++i)
        pairing.Push(0, two.data(), 2, kNoTimes);
    while (pairing.NextStep(inputs).action == InputPairing::Action::Alone)
        pairing.Take(pairing.NextStep(inputs));
    EXPECT_TRUE(pairing.IsEmpty(0)) << "input 0 passed alone";
    pairing.Clear(1);
    pairing.Push(1, two.data(), 2, kNoTimes);
    pairing.Push(0, two.data(), 2, kNoTimes);
    EXPECT_EQ(pairing.NextStep(inputs).action, InputPairing::Action::Mix);
}

TEST(InputPairing, SpansCarryTheirShareOfTheSamplesTimes)
{
    const struct {
        const char* name;
        InputPairing::Times times;
        std::size_t whole, offset, length;
        InputPairing::Times expected;
    } cases[] = {
        {"whole", {true, true, 100, 200}, 40, 0, 40, {true, true, 100, 200}},
        {"first quarter", {true, true, 100, 200}, 40, 0, 10, {true, true, 100, 125}},
        {"middle", {true, true, 100, 200}, 40, 10, 20, {true, true, 125, 175}},
        {"rounded down", {true, true, 0, 10}, 3, 1, 1, {true, true, 3, 6}},
        {"a second at 44.1 kHz", {true, true, 0, 10000000}, 176400, 88200, 88200, {true, true, 5000000, 10000000}},
        {"start only, from 0", {true, false, 100, 0}, 40, 0, 10, {true, false, 100, 0}},
        {"start only, later", {true, false, 100, 0}, 40, 10, 10, {false, false, 0, 0}},
        {"none", {false, false, 0, 0}, 40, 10, 10, {false, false, 0, 0}},
    };
    for (const auto& c : cases) {
        const InputPairing::Times part = PartOfTimes(c.times, c.whole, c.offset, c.length);
        EXPECT_EQ(part.hasStart, c.expected.hasStart) << c.name;
        EXPECT_EQ(part.hasStop, c.expected.hasStop) << c.name;
        if (part.hasStart) {
            EXPECT_EQ(part.start, c.expected.start) << c.name;
        }
        if (part.hasStop) {
            EXPECT_EQ(part.stop, c.expected.stop) << c.name;
        }
    }

    // The front of a line whose oldest sample is partly taken.
    const InputPairing::Inputs inputs = {{false, false}, kStallBytes, {8, 8}};
    InputPairing pairing;
    const Bytes eight(8, 0);
    pairing.Push(0, eight.data(), 8, {true, true, 1000, 1800});
    pairing.Push(1, eight.data(), 2, {true, true, 50, 70});
    pairing.Take(pairing.NextStep(inputs));
    const InputPairing::Span front = pairing.Front(0);
    EXPECT_EQ(front.length, 6u);
    EXPECT_EQ(front.times.start, 1200);
    EXPECT_EQ(front.times.stop, 1800);
}

} // namespace
