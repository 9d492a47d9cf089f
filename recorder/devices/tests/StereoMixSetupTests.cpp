/*
 * Runs SelectStereoMixSource on scripted mixers and checks which source it switches recording to.
 * Each SwitchCase supplies the mixers and the expected return value, message boxes and multiplexer
 * contents. The one test installs a MessageBoxRecorder and a ScriptedMixer, makes the call and
 * reads the changed multiplexers back from the script. Two choices are exercised in turn: which
 * source line carries the playback mix, and which multiplexer item stands for that line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MessageBoxRecorder.h"
#include "ScriptedMixer.h"
#include "StereoMixSetup.h"

namespace {

const DWORD kMic = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
const DWORD kLineIn = MIXERLINE_COMPONENTTYPE_SRC_LINE;
const DWORD kCd = MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC;
const DWORD kAnalog = MIXERLINE_COMPONENTTYPE_SRC_ANALOG;
const DWORD kWaveOut = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;

// The first two texts accompany a return value of 1 and the third one of 0, so the result alone
// does not tell whether a source was switched.
const wchar_t kNoMixer[] = L"没有找到混音设备,请手工选择录音设备的混音输出!";
const wchar_t kNoMixLine[] = L"没有找到录音设备的混音输出,请手工选择!";
const wchar_t kSwitchFailed[] = L"无法选中波形混音输出,请从控制面板中手工设置混音输出为录音设备!";

// A mixer whose recording destination has these source lines and a multiplexer of
// muxItems items, all of them set, so that a switch shows by the items it clears.
ScriptedMixerDevice Mixer(std::vector<ScriptedLine> sources, size_t muxItems)
{
    ScriptedMixerDevice mixer;
    mixer.sources = std::move(sources);
    mixer.hasMultiplexer = true;
    // The item count is given apart from the sources, so that a case can make the multiplexer
    // shorter than the list of lines.
    mixer.multiplexer.assign(muxItems, TRUE);
    return mixer;
}

// n analog lines named "Aux 1" to "Aux n", with line ids from 1.
std::vector<ScriptedLine> AuxLines(int n)
{
    std::vector<ScriptedLine> lines;
    for (int i = 1; i <= n; ++i)
        lines.push_back(ScriptedSource(i, kAnalog, L"Aux " + std::to_wstring(i)));
    return lines;
}

// The mixer with list text for its multiplexer's items, naming these line ids in item order.
ScriptedMixerDevice Listed(ScriptedMixerDevice mixer, std::vector<DWORD> lineIds)
{
    // An id of 0 matches no scripted line, since the cases number their lines from 1.
    mixer.multiplexerLineIds = std::move(lineIds);
    return mixer;
}

// Takes the lines by value, so the caller's own list is not extended.
std::vector<ScriptedLine> With(std::vector<ScriptedLine> lines, const ScriptedLine& line)
{
    lines.push_back(line);
    return lines;
}

// multiplexers has an entry for each mixer, including those passed over, so a write to the wrong
// mixer fails the case as well.
struct SwitchCase {
    const char* what;
    std::vector<ScriptedMixerDevice> mixers;
    int result;
    std::vector<std::wstring> boxes;
    // The multiplexer of every mixer afterwards (an empty entry for a mixer without one).
    std::vector<std::vector<BOOL>> multiplexers;
};

std::vector<SwitchCase> SwitchCases()
{
    const std::vector<std::wstring> none;
    std::vector<SwitchCase> cases;
    // Without list text, items run opposite to sources: item = item count - 1 - source index. The
    // wave-out line is source 2 of 4, so 4 - 1 - 2 = 1 and item 1 stays set while the others are
    // cleared.
    cases.push_back({"the wave-out line wins over analog lines met before it",
                     {Mixer({ScriptedSource(1, kAnalog, L"Stereo Mix"), ScriptedSource(2, kLineIn, L"Line"),
                             ScriptedSource(3, kWaveOut, L"Wave"), ScriptedSource(4, kMic, L"Mic")},
                            4)},
                     1, none, {{0, 1, 0, 0}}});
    cases.push_back({"with four lines, source 1 sets item 2",
                     {Mixer({ScriptedSource(1, kMic, L"Mic"), ScriptedSource(2, kWaveOut, L"Wave"),
                             ScriptedSource(3, kLineIn, L"Line"), ScriptedSource(4, kCd, L"CD")},
                            4)},
                     1, none, {{0, 0, 1, 0}}});
    // The stereo line is source 2 of 3, hence item 0. Its short name is only "Mix", so the word
    // has to be found in the longer name, in lower case.
    cases.push_back({"the stereo analog line wins, found after a mono one, whatever its case",
                     {Mixer({ScriptedSource(1, kAnalog, L"Mono", L"Mono Mix"), ScriptedSource(2, kMic, L"Mic"),
                             ScriptedSource(3, kAnalog, L"Mix", L"what u hear (stereo)")},
                            3)},
                     1, none, {{1, 0, 0}}});
    cases.push_back({"the stereo analog line wins, found before a mono one",
                     {Mixer({ScriptedSource(1, kAnalog, L"Stereo", L"Stereo Mix"),
                             ScriptedSource(2, kAnalog, L"Mono", L"Mono Mix"), ScriptedSource(3, kMic, L"Mic")},
                            3)},
                     1, none, {{0, 0, 1}}});
    // Mono is preferred to an analog line with neither word: source 1 of 2 gives item 0. Taking
    // the first analog line would have set item 1.
    cases.push_back({"a mono line beside a CD line",
                     {Mixer({ScriptedSource(1, kAnalog, L"CD", L"CD Player"),
                             ScriptedSource(2, kAnalog, L"Mono", L"Mono Out")},
                            2)},
                     1, none, {{1, 0}}});
    // "Aux" is source 1 of 3, hence item 1; the later "Phone" would be item 0.
    cases.push_back({"neither word: the first analog line",
                     {Mixer({ScriptedSource(1, kMic, L"Mic"), ScriptedSource(2, kAnalog, L"Aux"),
                             ScriptedSource(3, kAnalog, L"Phone")},
                            3)},
                     1, none, {{0, 1, 0}}});
    {
        // The analog line is source 1 of 2 and gets item 0. Had the unreadable line been chosen,
        // item 1 would be set instead.
        SwitchCase c{"an unreadable wave-out line is passed over",
                     {Mixer({ScriptedSource(1, kWaveOut, L"Wave"), ScriptedSource(2, kAnalog, L"Stereo Mix")}, 2)},
                     1, none, {{1, 0}}};
        c.mixers[0].sources[0].unreadable = true;
        cases.push_back(c);
    }
    {
        // The fourth mixer is switched, and its wave-out line, source 1 of 2, gives item 0. The
        // fifth would suit as well but stays untouched, because the search ends at the first mixer
        // with a mix line.
        SwitchCase c{"mixers that cannot be opened, without a recording destination or without a mix line "
                     "are passed over; the next one is switched",
                     {Mixer({ScriptedSource(1, kWaveOut, L"Wave")}, 1), Mixer({ScriptedSource(1, kWaveOut, L"Wave")}, 1),
                      Mixer({ScriptedSource(1, kMic, L"Mic"), ScriptedSource(2, kLineIn, L"Line")}, 2),
                      Mixer({ScriptedSource(1, kMic, L"Mic"), ScriptedSource(2, kWaveOut, L"Wave")}, 2),
                      Mixer({ScriptedSource(1, kMic, L"Mic"), ScriptedSource(2, kWaveOut, L"Wave")}, 2)},
                     1, none, {{1}, {1}, {1, 1}, {1, 0}, {1, 1}}};
        c.mixers[0].opens = false;
        c.mixers[1].hasRecordingDestination = false;
        cases.push_back(c);
    }
    {
        // Once a mixer has been chosen for its mix line, a failed switch is final: the second
        // mixer could be switched, yet it keeps both items set.
        SwitchCase c{"no multiplexer on the chosen mixer: failure, and no later mixer is tried",
                     {Mixer({ScriptedSource(1, kWaveOut, L"Wave")}, 0),
                      Mixer({ScriptedSource(1, kMic, L"Mic"), ScriptedSource(2, kWaveOut, L"Wave")}, 2)},
                     0, {kSwitchFailed}, {{}, {1, 1}}};
        c.mixers[0].hasMultiplexer = false;
        cases.push_back(c);
    }
    {
        // Nothing may be written after a failed read, so both items remain set.
        SwitchCase c{"the multiplexer cannot be read",
                     {Mixer({ScriptedSource(1, kMic, L"Mic"), ScriptedSource(2, kWaveOut, L"Wave")}, 2)},
                     0, {kSwitchFailed}, {{1, 1}}};
        c.mixers[0].multiplexerUnreadable = true;
        cases.push_back(c);
    }
    {
        SwitchCase c{"the multiplexer cannot be written",
                     {Mixer({ScriptedSource(1, kMic, L"Mic"), ScriptedSource(2, kWaveOut, L"Wave")}, 2)},
                     0, {kSwitchFailed}, {{1, 1}}};
        c.mixers[0].multiplexerUnwritable = true;
        cases.push_back(c);
    }
    {
        // The wave-out line has id 2 and is source 1, so by place it belongs to item 4 - 1 - 1 =
        // 2. The listings below either agree with that place or contradict it.
        const std::vector<ScriptedLine> fourLines = {ScriptedSource(1, kMic, L"Mic"), ScriptedSource(2, kWaveOut, L"Wave"),
                                                     ScriptedSource(3, kLineIn, L"Line"), ScriptedSource(4, kCd, L"CD")};
        cases.push_back({"items listed in reverse order: the wave-out line's item is where its place says",
                         {Listed(Mixer(fourLines, 4), {4, 3, 2, 1})}, 1, none, {{0, 0, 1, 0}}});
        // List text outranks place: id 2 is named by item 1, while the place rule would have
        // picked item 2, the CD or line-in input of such a driver.
        cases.push_back({"a driver listing its items in source order: the wave-out line's own item is set",
                         {Listed(Mixer(fourLines, 4), {1, 2, 3, 4})}, 1, none, {{0, 1, 0, 0}}});
        cases.push_back({"items listed in no order", {Listed(Mixer(fourLines, 4), {3, 1, 4, 2})}, 1, none,
                         {{0, 0, 0, 1}}});
        // With no id to match, the choice falls back to the place rule and item 2.
        cases.push_back({"an item whose list text names no line is taken by its place",
                         {Listed(Mixer(fourLines, 4), {0, 0, 0, 0})}, 1, none, {{0, 0, 1, 0}}});
    }
    // The wave-out line is source 9, beyond the eight items, so place cannot find it: 8 - 1 - 9 is
    // negative. The list text can, because item 2 names id 10.
    cases.push_back({"a wave-out line past eight analog lines, named by an item of a multiplexer of eight",
                     {Listed(Mixer(With(AuxLines(9), ScriptedSource(10, kWaveOut, L"Wave")), 8), {1, 2, 10, 3, 4, 5, 6, 7})},
                     1, none, {{0, 0, 1, 0, 0, 0, 0, 0}}});
    cases.push_back({"no item names the chosen line: failure",
                     {Listed(Mixer({ScriptedSource(1, kMic, L"Mic"), ScriptedSource(2, kWaveOut, L"Wave")}, 1), {1})},
                     0, {kSwitchFailed}, {{1}}});
    cases.push_back({"no mixer at all", {}, 1, {kNoMixer}, {}});
    // Finding nothing to switch is reported by a box but still returns 1, unlike a switch that was
    // tried and failed.
    cases.push_back({"no mix line on any mixer",
                     {Mixer({ScriptedSource(1, kMic, L"Mic")}, 1), Mixer({ScriptedSource(1, kCd, L"CD")}, 1)},
                     1, {kNoMixLine}, {{1}, {1}}});
    // "Stereo Mix" is the tenth line and would win by its word if it were considered. The first
    // analog line is taken instead: 8 - 1 - 0 = 7, the last item.
    cases.push_back({"analog lines past the eighth are not considered",
                     {Mixer(With(AuxLines(9), ScriptedSource(10, kAnalog, L"Stereo Mix")), 8)},
                     1, none, {{0, 0, 0, 0, 0, 0, 0, 1}}});
    // The limit of eight applies to analog lines, not to the wave-out line, which is chosen as
    // source 9. It then has no place among eight items, so nothing is written.
    cases.push_back({"a wave-out line after more than eight analog lines is still chosen, past a multiplexer too short for it",
                     {Mixer(With(AuxLines(9), ScriptedSource(10, kWaveOut, L"Wave")), 8)},
                     0, {kSwitchFailed}, {{1, 1, 1, 1, 1, 1, 1, 1}}});
    // By place the line would be item 10 - 1 - 9 = 0, so the refusal comes from the size of the
    // multiplexer and not from a missing item.
    cases.push_back({"a multiplexer of more than eight items is not switched",
                     {Mixer(With(AuxLines(9), ScriptedSource(10, kWaveOut, L"Wave")), 10)},
                     0, {kSwitchFailed}, {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}}});
    return cases;
}

TEST(SelectStereoMixSource, SwitchesTheFirstSuitableMixerToItsPlaybackMix)
{
    for (const SwitchCase& c : SwitchCases()) {
        SCOPED_TRACE(c.what);
        // Both the recorder and the script are created anew for each case and before the call, so
        // boxes and handles from one case cannot count in the next.
        MessageBoxRecorder boxes;
        ScriptedMixer machine;
        machine.mixers = c.mixers;
        EXPECT_EQ(SelectStereoMixSource(), c.result);
        EXPECT_EQ(boxes.Texts(), c.boxes);
        std::vector<std::vector<BOOL>> multiplexers;
        // Read from the machine's own copy of the mixers, which the call may have changed;
        // c.mixers still holds the starting state.
        for (const ScriptedMixerDevice& mixer : machine.mixers)
            multiplexers.push_back(mixer.multiplexer);
        EXPECT_EQ(multiplexers, c.multiplexers);
        EXPECT_EQ(machine.OpenHandles(), 0u);
        // The final state cannot show how many values were asked for, so each recorded request is
        // checked against the limit of eight, including those of cases that end in failure.
        for (const ScriptedMixer::ValueRequest& request : machine.valueRequests)
            EXPECT_LE(request.items, 8u) << "values beyond the table of eight";
    }
}

}  // namespace
