// The names Hobwick.dll exports, read from its export directory: a program built against
// the library imports them by these decorated names, so a renamed or dropped one breaks it.

#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>

#include "ExportedNames.h"

namespace {

// Message parameters and sockets are as wide as a pointer, so their mangled types differ
// between 32-bit (unsigned int, long) and 64-bit (unsigned long long, long long) builds; on
// 32-bit, a stdcall function also carries its argument size (@16) and its pointer type the
// calling convention.
#ifdef _WIN64
#define MESSAGE_PARAMS "yx"
#define SOCKET_TYPE "y"
#define WINDOW_PROCEDURE "PFxP6HWND__jyxE"
// Reads as a pointer to a function that returns long long and takes HWND__*, unsigned int,
// unsigned long long and long long. It is pasted into the middle of a longer name.
#define STDCALL_ARGUMENTS(bytes) ""
#else
#define MESSAGE_PARAMS "jl"
#define SOCKET_TYPE "j"
// The same pointer type on 32-bit: U7stdcall is a qualifier written with its length in front, l
// the long result, and j, j, l the parameters behind the window handle.
#define WINDOW_PROCEDURE "PU7stdcallFlP6HWND__jjlE"
// The # turns the argument into text, so STDCALL_ARGUMENTS(16) gives "@16", which the compiler
// joins to the literal before it. The 16 stands for four parameters of 4 bytes each.
#define STDCALL_ARGUMENTS(bytes) "@" #bytes
#endif

// The library is loaded once for the whole suite and its handle shared by the tests, which only
// read from it.
class HobwickExports : public ::testing::Test {
protected:
    // A failed load leaves the handle null. That is reported by the ASSERT in ExpectExported, test
    // by test.
    static void SetUpTestSuite() { s_module = LoadLibraryW(L"Hobwick.dll"); }
    static void TearDownTestSuite() { FreeLibrary(s_module); }

    // Looks each name up in two ways, in the export directory and through the loader. The EXPECT
    // checks let the loop run on, so one run lists all names that are gone, each with its text.
    void ExpectExported(std::initializer_list<const char*> expected)
    {
        ASSERT_NE(s_module, nullptr);
        const std::set<std::string> names = ExportedNames(s_module);
        for (const char* name : expected) {
            EXPECT_EQ(names.count(name), 1u) << name;
            EXPECT_NE(GetProcAddress(s_module, name), nullptr) << name;
        }
    }

    static HMODULE s_module;
};

// Null until SetUpTestSuite has run; a static data member needs this definition outside the class.
HMODULE HobwickExports::s_module = nullptr;

} // namespace

// In these names each part carries its length, E closes the nested name and the parameter types
// follow: 7CNsLock4LockEi is CNsLock::Lock(int). A changed parameter type therefore breaks the
// name as well. The return type of an ordinary function is not part of it, so a change there
// passes unnoticed. C1 and D1 mark constructor and destructor, S2_ repeats an earlier type.
TEST_F(HobwickExports, TheElevenTheRecorderImports)
{
    ExpectExported({
        "_ZN8nsHelper7CNsLockC1EP21_RTL_CRITICAL_SECTIONNS_10NSLOCKTYPEE", // CNsLock(CRITICAL_SECTION*, NSLOCKTYPE)
        "_ZN8nsHelper7CNsLockC1EPPvNS_10NSLOCKTYPEE",                      // CNsLock(HANDLE*, NSLOCKTYPE)
        "_ZN8nsHelper7CNsLockD1Ev",                                         // ~CNsLock()
        "_ZN8nsHelper7CNsLock4LockEi",                                      // Lock(int)
        "_ZN8nsHelper7CNsLock6UnlockEv",                                    // Unlock()
        "_ZN8nsPlimsk5CUtil11CopyFileExWEPKwS2_",                           // CopyFileExW(const wchar_t*, const wchar_t*)
        "_ZN8nsPlimsk5CUtil21CreateInstanceFromDllEPKwRK5_GUIDS5_PPv",      // CreateInstanceFromDll(..., void**)
        "_ZN8nsPlimsk5CUtil15GetErrorMessageEPwim",                         // GetErrorMessage(wchar_t*, int, unsigned long)
        "_ZN8nsPlimsk5CUtil13GetModulePathEPwiP11HINSTANCE__",              // GetModulePath(wchar_t*, int, HINSTANCE)
        "_ZN8nsPlimsk5CUtil13GetParentPathEPKwPwii",                        // GetParentPath(const wchar_t*, wchar_t*, int, int)
        "_ZN8nsPlimsk5CUtil12IsFileExistsEPKw",                             // IsFileExists(const wchar_t*)
    });
}

// The ending aSERKS0_ is the copy assignment, and a z at the end stands for variable arguments, as
// in FormatStr. The name of CreateHideMsgWindow is put together from three literals because its
// callback type differs between the builds.
TEST_F(HobwickExports, TheHelpersOwnInterface)
{
    ExpectExported({
        "_ZN8nsPlimsk5CUtilC1Ev", "_ZN8nsPlimsk5CUtilD1Ev", "_ZN8nsPlimsk5CUtilaSERKS0_",
        "_ZN8nsPlimsk5CUtil11GetFileSizeEPKwP14_LARGE_INTEGER",
        "_ZN8nsPlimsk5CUtil7DelTreeEPKw",
        "_ZN8nsPlimsk5CUtil15DeleteDirectoryEPKw",
        "_ZN8nsPlimsk5CUtil16ChangeRBackSlashEPwi",
        "_ZN8nsPlimsk5CUtil15ChangeBackSlashEPwi",
        "_ZN8nsPlimsk5CUtil7ToLowerEPwi",
        "_ZN8nsPlimsk5CUtil7ToUpperEPwi",
        "_ZN8nsPlimsk5CUtil16AddTailBackslashEPw",
        "_ZN8nsPlimsk5CUtil21ParsePathFromFullNameEPwS1_",
        "_ZN8nsPlimsk5CUtil18GenericAbsFullPathEPKwS2_Pwi",
        "_ZN8nsPlimsk5CUtil16ParseRelatedNameEPwS1_iS1_",
        "_ZN8nsPlimsk5CUtil14GetRelatedNameEPwS1_iS1_",
        "_ZN8nsPlimsk5CUtil17DllRegisterServerEPKw",
        "_ZN8nsPlimsk5CUtil19DllUnRegisterServerEPKw",
        "_ZN8nsPlimsk5CUtil12SimpleRunAppEPPvPwS3_S3_im",
        "_ZN8nsPlimsk5CUtil17InitConsoleWindowEv",
        "_ZN8nsPlimsk5CUtil19CreateHideMsgWindowE" WINDOW_PROCEDURE "PKwS2_",
        "_ZN8nsPlimsk5CUtil17GenericRandomGUIDEPwi",
        "_ZN8nsPlimsk5CUtil12GetRandomNumEPwii",
        "_ZN8nsPlimsk5CUtil7GetHashEPKcj",
        "_ZN8nsPlimsk5CUtil9WToMBytesEPKwPhij",
        "_ZN8nsPlimsk5CUtil9MToWBytesEPKhPwij",
        "_ZN8nsPlimsk5CUtil5SplitERPPwiS1_S1_",
        "_ZN8nsPlimsk5CUtil16ClearMemForSplitERPPwi",
        "_ZN8nsPlimsk5CUtil9FormatStrEPwiPKcz",
        "_ZN8nsPlimsk5CUtil12parseCmdLineEPwRPS1_i",
    });
}

// The m_n names are static data members and so have no parameter list behind the E. GetProcAddress
// finds exported data as well as functions. WndProc has the @16 ending on 32-bit only.
TEST_F(HobwickExports, MessageWindowSocketsAndException)
{
    ExpectExported({
        "_ZN8nsPlimsk7CMsgWndC1EPwP6HWND__",
        "_ZN8nsPlimsk7CMsgWndC1ERKS0_",
        "_ZN8nsPlimsk7CMsgWndD1Ev",
        "_ZN8nsPlimsk7CMsgWndaSERKS0_",
        "_ZN8nsPlimsk7CMsgWnd11WalkMessageEj" MESSAGE_PARAMS,
        "_ZN8nsPlimsk7CMsgWnd7WndProcEP6HWND__j" MESSAGE_PARAMS STDCALL_ARGUMENTS(16),
        "_ZN8nsPlimsk7CMsgWnd21m_nFtpTransAbortEventE",
        "_ZN8nsPlimsk7CMsgWnd19m_nMainAppExitEventE",
        "_ZN8nsPlimsk7CMsgWnd25m_nUpdateMemFileListEventE",
        "_ZN8nsPlimsk4CNetC1Ev", "_ZN8nsPlimsk4CNetD1Ev", "_ZN8nsPlimsk4CNetaSERKS0_",
        "_ZN8nsPlimsk4CNet13InitSocketEnvEv",
        "_ZN8nsPlimsk4CNet14ClearSocketEnvEv",
        "_ZN8nsPlimsk4CNet14MemFormatValidEPKh",
        "_ZN8nsPlimsk4CNet14GetLocalIpAddrEPhi",
        "_ZN8nsPlimsk4CNet11GetHostNameE" SOCKET_TYPE,
        "_ZN8nsPlimsk13IUrbExceptionC1Ev", "_ZN8nsPlimsk13IUrbExceptionD1Ev", "_ZN8nsPlimsk13IUrbExceptionaSERKS0_",
    });
}

// The whole classes are exported, the logger's private steps _flush and _unlock included.
TEST_F(HobwickExports, BuffersAndLogger)
{
    // The y parameters of CHeaderBuffer are unsigned long long in both builds and need no macro.
    // The names with __cxx11 depend on the libstdc++ string ABI: a library built with the older
    // string type would export other names.
    ExpectExported({
        "_ZN6nsComm7CBufferC1Ev",
        "_ZN6nsComm7CBufferC1EPS0_",
        "_ZN6nsComm7CBuffer5WriteEPhj",
        "_ZN6nsComm7CBuffer4ReadEPhji",
        "_ZN6nsComm7CBuffer4ScanEPhj",
        "_ZN6nsComm7CBuffer4CopyERS0_",
        "_ZN11nsFenwyComm13CHeaderBufferC1Ev",
        "_ZN11nsFenwyComm13CHeaderBufferC1EPhi",
        "_ZN11nsFenwyComm13CHeaderBuffer5WriteEPhyy",
        "_ZN11nsFenwyComm13CHeaderBuffer4ReadEPhyy",
        "_ZN11nsFenwyComm13CHeaderBuffer8ToStringEPhy",
        "_ZN11nsFenwyComm13CHeaderBuffer10FromStringEPhy",
        "_ZN6Tavrin6LoggerC1Ev",
        "_ZN6Tavrin6Logger4openEbNS_8LogLevelERKNSt7__cxx1112basic_stringIwSt11char_traitsIwESaIwEEE",
        "_ZN6Tavrin6Logger3logENS_8LogLevelEPKwz",
        "_ZN6Tavrin6Logger5closeEv",
        "_ZN6Tavrin6Logger6_flushEv",
        "_ZN6Tavrin6Logger7_unlockEv",
        "_ZN12FileAppenderC1ERKNSt7__cxx1112basic_stringIwSt11char_traitsIwESaIwEEEmb",
        "_ZN15ConsoleAppenderC1ERSt13basic_ostreamIwSt11char_traitsIwEE",
    });
}

// A module without an export directory must give an empty set and not fail. The test holds only as
// long as the test program itself exports nothing.
TEST(ExportedNames, ProgramWithoutExportsHasNone)
{
    EXPECT_TRUE(ExportedNames(GetModuleHandleW(nullptr)).empty());
}
