// Plays and stops an MP3 as the recorder does (load, ChangePlayState(0), play, wait 0 to 800 ms
// at random, stop, load nothing), in several programs side by side, and reports per program
// how many cycles it made, how many requests the player refused, and the longest time a call
// kept its caller against the bound the player promises for it (five seconds for LoadFile, two
// for the others). A program that hangs or dies is reported with what it did before, and one
// that dies with where it died; the benchmark then ends with a failure.
//
// TunewellPlayStopBenchmark [programs] [cycles]   (8 programs of 250 cycles by default)

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CrashReport.h"
#include "Mp3File.h"
#include "PcmTone.h"
#include "TempFolder.h"
#include "Tunewell.h"

namespace {

// The bounds the player's header promises.
const DWORD kCallBoundMs = 2000;
const DWORD kLoadBoundMs = 5000;
// A call counts as over its bound when it kept its caller this much longer: the return trip
// from a bounded wait on a loaded machine.
const DWORD kBoundSlackMs = 500;
const DWORD kLongestWaitMs = 800;

struct Figures {
    int cycles = 0;
    int refusedLoads = 0;
    int refusedPlays = 0;
    int refusedStops = 0;
    int overBound = 0; // calls that kept their caller past their own bound
    double longestCallMs = 0;
    double longestShare = 0; // the largest share of its own bound a call took
    double seconds = 0;
    std::wstring hangReport; // where to write the threads' stacks at the first call that waits out its bound
};

double NowMs()
{
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * double(count.QuadPart) / double(frequency.QuadPart);
}

// Times one call into the player against its bound.
template <typename Call>
auto Timed(Figures* figures, const char* step, DWORD boundMs, Call call) -> decltype(call())
{
    NoteStep(step, figures->cycles + 1);
    const double start = NowMs();
    auto result = call();
    const double took = NowMs() - start;
    figures->longestCallMs = std::max(figures->longestCallMs, took);
    figures->longestShare = std::max(figures->longestShare, took / boundMs);
    if (took > boundMs + kBoundSlackMs)
        ++figures->overBound;
    // The first call that waited out its bound: where the platform's thread hangs.
    if (took > boundMs * 0.95 && !figures->hangReport.empty()) {
        WriteThreadStacks(figures->hangReport);
        figures->hangReport.clear();
    }
    return result;
}

void Save(const std::wstring& path, const Figures& f)
{
    std::ofstream out(path.c_str(), std::ios::trunc);
    out << f.cycles << ' ' << f.refusedLoads << ' ' << f.refusedPlays << ' ' << f.refusedStops << ' '
        << f.overBound << ' ' << f.longestCallMs << ' ' << f.longestShare << ' ' << f.seconds << '\n';
}

bool Load(const std::wstring& path, Figures* f)
{
    std::ifstream in(path.c_str());
    return static_cast<bool>(in >> f->cycles >> f->refusedLoads >> f->refusedPlays >> f->refusedStops >>
                             f->overBound >> f->longestCallMs >> f->longestShare >> f->seconds);
}

// One program's cycles; the figures are saved after every cycle, so a program that hangs or
// dies still tells how far it came.
int RunCycles(const std::wstring& mp3, int cycles, unsigned seed, const std::wstring& results)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<DWORD> wait(0, kLongestWaitMs);
    Figures f;
    f.hangReport = results + L".hang";
    const double start = NowMs();
    {
        std::unique_ptr<CTunewell> owner(new CTunewell);
        CTunewell& player = *owner;
        for (int i = 0; i < cycles; ++i) {
            if (!Timed(&f, "LoadFile", kLoadBoundMs, [&] { return player.LoadFile(mp3.c_str()); })) {
                ++f.refusedLoads;
            } else {
                Timed(&f, "ChangePlayState", kCallBoundMs, [&] { return player.ChangePlayState(0); });
                if (!Timed(&f, "PlayOrPause(PLAY)", kCallBoundMs, [&] { return player.PlayOrPause(PLAYOP_PLAY); }))
                    ++f.refusedPlays;
                NoteStep("playing", f.cycles + 1);
                Sleep(wait(random));
                if (!Timed(&f, "PlayOrPause(STOP)", kCallBoundMs, [&] { return player.PlayOrPause(PLAYOP_STOP); }))
                    ++f.refusedStops;
                Timed(&f, "LoadFile(empty)", kLoadBoundMs, [&] { return player.LoadFile(L""); });
            }
            f.cycles = i + 1;
            f.seconds = (NowMs() - start) / 1000;
            Save(results, f);
        }
        // The player's destructor is a call like the others.
        Timed(&f, "~CTunewell", kCallBoundMs, [&] {
            owner.reset();
            return 0;
        });
    }
    f.seconds = (NowMs() - start) / 1000;
    Save(results, f);
    NoteStep("ending the program", f.cycles);
    return 0;
}

void PrintReport(const std::wstring& path, const char* heading)
{
    std::ifstream in(path.c_str());
    std::string line;
    if (in)
        std::printf("         %s\n", heading);
    while (std::getline(in, line))
        std::printf("         %s\n", line.c_str());
}

std::wstring ThisProgram()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

int RunPrograms(int programs, int cycles)
{
    TempFolder folder;
    const std::wstring mp3 = folder / L"tone.mp3";
    if (!WriteMp3File(mp3, MakeStereoTone(750, 5))) {
        std::printf("cannot make the test MP3\n");
        return 1;
    }
    struct Program {
        PROCESS_INFORMATION process = {};
        std::wstring results;
    };
    std::vector<Program> running(programs);
    for (int n = 0; n < programs; ++n) {
        running[n].results = folder / (L"results" + std::to_wstring(n) + L".txt");
        std::wstring command = L"\"" + ThisProgram() + L"\" cycles \"" + mp3 + L"\" " + std::to_wstring(cycles) +
                               L" " + std::to_wstring(1000 + n) + L" \"" + running[n].results + L"\"";
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &running[n].process)) {
            std::printf("cannot start program %d (error %lu)\n", n, GetLastError());
            return 1;
        }
    }
    // Each cycle waits 400 ms on average and makes five calls, each bounded: a program that has
    // not ended by then is hung.
    const DWORD deadlineMs = DWORD(cycles) * (kLongestWaitMs + 2 * kLoadBoundMs + 3 * kCallBoundMs) + 60000;
    const DWORD started = GetTickCount();
    std::printf("%d programs of %d play/stop cycles each, waits of 0-%lu ms; bounds %lu ms for LoadFile, %lu ms for "
                "the other calls, over bound past %lu ms more\n",
                programs, cycles, kLongestWaitMs, kLoadBoundMs, kCallBoundMs, kBoundSlackMs);
    std::printf("program  cycles  refused(load/play/stop)  calls over bound  longest call  seconds  cycles/s  end\n");
    Figures total;
    int failedPrograms = 0;
    for (int n = 0; n < programs; ++n) {
        const DWORD elapsed = GetTickCount() - started;
        const DWORD left = elapsed < deadlineMs ? deadlineMs - elapsed : 0;
        const bool ended = WaitForSingleObject(running[n].process.hProcess, left) == WAIT_OBJECT_0;
        DWORD code = 0;
        if (ended)
            GetExitCodeProcess(running[n].process.hProcess, &code);
        else
            TerminateProcess(running[n].process.hProcess, 99);
        Figures f;
        Load(running[n].results, &f);
        char end[64];
        if (!ended)
            std::snprintf(end, sizeof(end), "HUNG");
        else if (code != 0 || f.cycles < cycles)
            std::snprintf(end, sizeof(end), "DIED 0x%08lX", code);
        else
            std::snprintf(end, sizeof(end), "ok");
        std::printf("%7d  %6d  %6d/%d/%d  %16d  %9.0f ms  %7.1f  %8.2f  %s\n", n, f.cycles, f.refusedLoads,
                    f.refusedPlays, f.refusedStops, f.overBound, f.longestCallMs, f.seconds,
                    f.seconds > 0 ? f.cycles / f.seconds : 0.0, end);
        failedPrograms += std::string(end) != "ok";
        PrintReport(running[n].results + L".crash", "died of:");
        PrintReport(running[n].results + L".hang", "a call waited out its bound; the other threads stood at:");
        total.cycles += f.cycles;
        total.refusedLoads += f.refusedLoads;
        total.refusedPlays += f.refusedPlays;
        total.refusedStops += f.refusedStops;
        total.overBound += f.overBound;
        total.longestCallMs = std::max(total.longestCallMs, f.longestCallMs);
        total.longestShare = std::max(total.longestShare, f.longestShare);
        CloseHandle(running[n].process.hProcess);
        CloseHandle(running[n].process.hThread);
    }
    std::printf("all: %d cycles, refused %d/%d/%d, %d calls over their bound, longest call %.0f ms, at most %.2f of "
                "a call's own bound, %d of %d programs hung or died\n",
                total.cycles, total.refusedLoads, total.refusedPlays, total.refusedStops, total.overBound,
                total.longestCallMs, total.longestShare, failedPrograms, programs);
    return failedPrograms ? 1 : 0;
}

} // namespace

int main()
{
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> arguments(args, args + count);
    LocalFree(args);
    if (arguments.size() == 6 && arguments[1] == L"cycles") {
        // A program that dies ends at once instead of waiting for a debugger, so the run goes on.
        SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
        ReportCrashesTo(arguments[5] + L".crash");
        return RunCycles(arguments[2], std::stoi(arguments[3]), unsigned(std::stoul(arguments[4])), arguments[5]);
    }
    const int programs = arguments.size() > 1 ? std::max(1, std::stoi(arguments[1])) : 8;
    const int cycles = arguments.size() > 2 ? std::max(1, std::stoi(arguments[2])) : 250;
    return RunPrograms(programs, cycles);
}
