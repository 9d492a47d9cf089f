// A host that loads the player library by name, has it load a file whose graph hangs (the call
// fails after its bound and leaves a thread behind), deletes the player, lets the library go,
// and only then lets the graph go on. The library is TunewellHanging.dll, the player built
// with graphs that hang in their load until this process's event "TunewellUnloadProbe<id>" is
// set. Its exit code:
//    0  the library stayed mapped while the thread was left behind, and unloaded once it ended;
//   51  the library or its exports were not found;
//   52  the file loaded;
//   53  the library was unmapped while the thread was still left behind;
//   54  the library stayed mapped after the thread could end;
//   the code of the exception otherwise (0xC0000005 for code run after the library unloaded).

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The class's members as the library exports them (the Itanium names this compiler gives them),
// called as members are: on 32-bit, with the object in a register (thiscall).
using Construct = void(__thiscall*)(void* self);
using Destroy = void(__thiscall*)(void* self);
using LoadFile = bool(__thiscall*)(void* self, const wchar_t* path);

bool Mapped()
{
    return GetModuleHandleW(L"TunewellHanging.dll") != nullptr;
}

bool MappedWithin(DWORD timeoutMs, bool mapped)
{
    const DWORD start = GetTickCount();
    while (Mapped() != mapped) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(20);
    }
    return true;
}

} // namespace

int main()
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    const std::wstring name = L"TunewellUnloadProbe" + std::to_wstring(GetCurrentProcessId());
    const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    HMODULE library = LoadLibraryW(L"TunewellHanging.dll");
    if (!release || !library)
        return 51;
    const auto construct = reinterpret_cast<Construct>(reinterpret_cast<void*>(GetProcAddress(library, "_ZN9CTunewellC1Ev")));
    const auto destroy = reinterpret_cast<Destroy>(reinterpret_cast<void*>(GetProcAddress(library, "_ZN9CTunewellD1Ev")));
    const auto loadFile =
        reinterpret_cast<LoadFile>(reinterpret_cast<void*>(GetProcAddress(library, "_ZN9CTunewell8LoadFileEPKw")));
    if (!construct || !destroy || !loadFile)
        return 51;

    alignas(16) unsigned char player[64] = {};
    construct(player);
    const DWORD start = GetTickCount();
    const bool loaded = loadFile(player, L"song.mp3");
    std::printf("LoadFile of a file whose graph hangs: %s after %lu ms\n", loaded ? "true" : "false",
                GetTickCount() - start);
    destroy(player);
    if (loaded)
        return 52;
    FreeLibrary(library);
    const bool keptWhileLeftBehind = Mapped();
    std::printf("after FreeLibrary the library is %s\n", keptWhileLeftBehind ? "still mapped" : "unmapped");

    // The graph goes on, and the thread left behind with it.
    SetEvent(release);
    if (!keptWhileLeftBehind) {
        // Time for the thread to return into the unmapped library, as it would in a host
        // that goes on running.
        Sleep(2000);
        return 53;
    }
    const bool unloadedAfter = MappedWithin(20000, false);
    std::printf("after the graph went on the library is %s\n", unloadedAfter ? "unmapped" : "still mapped");
    return unloadedAfter ? 0 : 54;
}
