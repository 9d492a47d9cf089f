/*
 * Exercises the static helpers of CUtil against the real Windows API: system error texts, COM
 * objects taken straight from a DLL, DLL self-registration, starting a program and waiting for it,
 * console output and hidden windows. The helpers in the unnamed namespace compute the expected
 * values independently or read back the state a call left behind. Test DLLs and a probe program
 * supply outcomes a test can see, such as object counts, environment variables, exit codes and a
 * report file. Loaded modules, environment variables and window classes belong to the whole
 * process, so tests release or reset what they touch; several assertions hold only if earlier
 * tests did so.
 */
#include <gtest/gtest.h>

#include <objbase.h>
#include <ocidl.h>

#include <string>
#include <thread>
#include <vector>

#include "MessageBoxRecorder.h"
#include "TempFolder.h"
#include "Util.h"
#include "support/TestServerIds.h"

using nsPlimsk::CUtil;

namespace {

std::wstring SystemText(DWORD code)
{
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // through the cast pointer, so LocalFree has to release it. For a code without text the
    // pointer stays null and the length 0, which gives an empty string.
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring result(text ? text : L"", length);
    LocalFree(text);
    return result;
}

// Callers append a file name directly to the result, so they rely on the path ending in a
// separator.
std::wstring ProgramFolder()
{
    wchar_t folder[1024];
    CUtil::GetModulePath(folder, 1024, nullptr);
    return folder;
}

bool IsLoaded(const wchar_t* dll)
{
    // GetModuleHandleW takes no reference, so asking does not itself keep the library loaded.
    return GetModuleHandleW(dll) != nullptr;
}

std::wstring ClassNameOf(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

bool IsGuidText(const std::wstring& text)
{
    // 38 characters are 32 hex digits, 4 dashes and 2 braces.
    if (text.size() != 38 || text.front() != L'{' || text.back() != L'}')
        return false;
    for (size_t i = 1; i < 37; ++i) {
        // Groups of 8, 4, 4, 4 and 12 digits start after the brace at index 0, so the dashes fall
        // at 9, 14, 19 and 24 and the last digit at 36.
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        // The first comparison rejects both a missing dash and a dash in a digit position.
        if (dash != (text[i] == L'-') || (!dash && !iswxdigit(text[i])))
            return false;
    }
    return true;
}

// The exit code of a finished process; its handle is closed.
DWORD ExitCodeOf(HANDLE process)
{
    // The starting value differs from the exit codes the tests expect (0, 3, 5, 7), so a failed
    // query cannot pass for success. A process still running would yield STILL_ACTIVE, 259.
    DWORD code = 99;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return code;
}

LRESULT CALLBACK PlainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

class GetErrorMessageCodes : public ::testing::TestWithParam<DWORD> {};

TEST_P(GetErrorMessageCodes, SystemTextWithoutItsLineFeed)
{
    const std::wstring system = SystemText(GetParam());
    // Without this check the subtraction below would wrap around for a shorter text.
    ASSERT_GE(system.size(), 2u);
    ASSERT_EQ(system.substr(system.size() - 2), L"\r\n");

    wchar_t out[260];
    CUtil::GetErrorMessage(out, 260, GetParam());
    // Only the final line feed goes and the carriage return stays: the English "Access is denied."
    // is 19 characters with its line end, and 18 are expected here.
    EXPECT_EQ(std::wstring(out), system.substr(0, system.size() - 1));

    // A buffer of 5 holds 4 characters and the terminator, so a long text is cut, not refused.
    wchar_t cut[5];
    CUtil::GetErrorMessage(cut, 5, GetParam());
    EXPECT_EQ(std::wstring(cut), system.substr(0, 4));
}

INSTANTIATE_TEST_SUITE_P(RealCodes, GetErrorMessageCodes,
                         ::testing::Values(ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION,
                                           ERROR_ALREADY_EXISTS, ERROR_INVALID_WINDOW_HANDLE));

TEST(GetErrorMessage, CodeWithoutTextLeavesOutEmpty)
{
    // Filled beforehand, so that an empty result proves the call wrote the terminator.
    wchar_t out[260] = L"C:\\songs\\take1.mp3";
    CUtil::GetErrorMessage(out, 260, 0x2000FFFFu);
    EXPECT_STREQ(out, L"");
}

TEST(GetErrorMessage, NoBufferNoWrite)
{
    wchar_t out[4] = L"abc";
    CUtil::GetErrorMessage(out, 0, ERROR_FILE_NOT_FOUND);
    CUtil::GetErrorMessage(out, -1, ERROR_FILE_NOT_FOUND);
    CUtil::GetErrorMessage(nullptr, 260, ERROR_FILE_NOT_FOUND);
    EXPECT_STREQ(out, L"abc");
}

TEST(CreateInstanceFromDll, CreatesTheObjectWithoutRegistration)
{
    // Covers a bare name, left to the loader's search, and a full path.
    for (const std::wstring& dll : {std::wstring(L"HobwickTestServer.dll"), ProgramFolder() + L"HobwickTestServer.dll"}) {
        IPersist* object = nullptr;
        HINSTANCE module = CUtil::CreateInstanceFromDll(dll.c_str(), CLSID_HobwickTestObject, IID_IPersist,
                                                        reinterpret_cast<void**>(&object));
        ASSERT_NE(module, nullptr) << dll;
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(module, GetModuleHandleW(L"HobwickTestServer.dll"));
        CLSID id = {};
        EXPECT_EQ(object->GetClassID(&id), S_OK);
        EXPECT_TRUE(IsEqualCLSID(id, CLSID_HobwickTestObject));

        // The caller holds exactly one reference.
        using Count = LONG (*)();
        auto count = reinterpret_cast<Count>(reinterpret_cast<void*>(GetProcAddress(module, "TestServerObjectCount")));
        ASSERT_NE(count, nullptr);
        EXPECT_EQ(count(), 1);
        // The object's code lives in the DLL, so the last reference must go before FreeLibrary.
        EXPECT_EQ(object->Release(), 0u);
        EXPECT_EQ(count(), 0);
        FreeLibrary(module);
    }
    // One FreeLibrary per round was enough to unload the server, so each call added just one load
    // reference.
    EXPECT_FALSE(IsLoaded(L"HobwickTestServer.dll"));
}

struct FailureCase {
    const wchar_t* dll;
    const GUID* clsid;
    const GUID* iid;
};

class CreateInstanceFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CreateInstanceFailures, NullResultNullObjectAndTheLibraryFreed)
{
    const FailureCase& c = GetParam();
    // A non-null marker, so that null afterwards shows the call cleared the output itself.
    void* object = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(CUtil::CreateInstanceFromDll(c.dll, *c.clsid, *c.iid, &object), nullptr);
    EXPECT_EQ(object, nullptr);
    // Both DLLs are checked whichever case runs; a reference left by another test would also show
    // up here.
    EXPECT_FALSE(IsLoaded(L"HobwickTestServer.dll"));
    EXPECT_FALSE(IsLoaded(L"HobwickNoFactory.dll"));
}

INSTANTIATE_TEST_SUITE_P(All, CreateInstanceFailures, ::testing::Values(
    FailureCase{L"HobwickNoFactory.dll", &CLSID_HobwickTestObject, &IID_IPersist},  // no DllGetClassObject
    FailureCase{L"HobwickTestServer.dll", &IID_IStream, &IID_IPersist},            // class it does not serve
    FailureCase{L"HobwickTestServer.dll", &CLSID_HobwickTestObject, &IID_IStream}, // interface it lacks
    FailureCase{L"HobwickMissing.dll", &CLSID_HobwickTestObject, &IID_IPersist}));

TEST(CreateInstanceFromDll, NullArguments)
{
    void* object = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(CUtil::CreateInstanceFromDll(nullptr, CLSID_HobwickTestObject, IID_IPersist, &object), nullptr);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(CUtil::CreateInstanceFromDll(L"HobwickTestServer.dll", CLSID_HobwickTestObject, IID_IPersist, nullptr),
              nullptr);
    EXPECT_FALSE(IsLoaded(L"HobwickTestServer.dll"));
}

TEST(DllRegisterServer, CallsTheServersOwnEntryPoints)
{
    // A null value deletes the variable, so marks from an earlier run cannot satisfy the checks
    // below.
    SetEnvironmentVariableW(TEST_SERVER_REGISTERED_VARIABLE, nullptr);
    SetEnvironmentVariableW(TEST_SERVER_UNREGISTERED_VARIABLE, nullptr);
    wchar_t value[8] = {};

    // Unregistering comes first, while the other variable is still absent; in the reverse order
    // the check for 0 would fail.
    CUtil::DllUnRegisterServer(L"HobwickTestServer.dll");
    // The return value is the length without the terminator: 1 for a one-character value, 0 for a
    // missing variable.
    EXPECT_EQ(GetEnvironmentVariableW(TEST_SERVER_UNREGISTERED_VARIABLE, value, 8), 1u);
    EXPECT_EQ(GetEnvironmentVariableW(TEST_SERVER_REGISTERED_VARIABLE, value, 8), 0u);

    CUtil::DllRegisterServer(L"HobwickTestServer.dll");
    EXPECT_EQ(GetEnvironmentVariableW(TEST_SERVER_REGISTERED_VARIABLE, value, 8), 1u);
    // The server stays loaded: what it registered may be in use.
    EXPECT_TRUE(IsLoaded(L"HobwickTestServer.dll"));
    // Each line drops one load reference. Once the module is gone the lookup gives null and
    // FreeLibrary merely fails. Tests that expect the server to be unloaded depend on this.
    FreeLibrary(GetModuleHandleW(L"HobwickTestServer.dll"));
    FreeLibrary(GetModuleHandleW(L"HobwickTestServer.dll"));

    // Nothing to call.
    CUtil::DllRegisterServer(L"HobwickNoFactory.dll");
    FreeLibrary(GetModuleHandleW(L"HobwickNoFactory.dll"));
    CUtil::DllRegisterServer(L"HobwickMissing.dll");
    CUtil::DllRegisterServer(L"");
    CUtil::DllUnRegisterServer(nullptr);
}

// The program's folder by default (null) and given explicitly.
TEST(SimpleRunApp, StartsTheProgramAndWaits)
{
    std::wstring programFolder = ProgramFolder();
    struct {
        wchar_t* folder;
        const wchar_t* parameters;
        DWORD code;
    } const cases[] = {{nullptr, L"exit 7", 7}, {&programFolder[0], L"exit 3", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder ? "explicit folder" : "default folder");
        HANDLE process = reinterpret_cast<HANDLE>(0x1234);
        wchar_t file[] = L"HobwickProbe.exe";
        std::wstring parameters = c.parameters;
        CUtil::SimpleRunApp(&process, file, c.folder, &parameters[0], SW_HIDE, 30000);
        ASSERT_NE(process, nullptr);
        // A timeout of zero only polls, so this passes only if the wait already happened inside
        // SimpleRunApp.
        EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_OBJECT_0);
        EXPECT_EQ(ExitCodeOf(process), c.code);
    }
}

TEST(SimpleRunApp, NothingToStart)
{
    // 604 characters, more than the 519 the joined path can hold.
    std::wstring longName = std::wstring(600, L'a') + L".exe";
    std::wstring missing = L"HobwickNotThere.exe";
    for (wchar_t* file : {static_cast<wchar_t*>(nullptr), &missing[0], &longName[0]}) {
        HANDLE process = reinterpret_cast<HANDLE>(0x1234);
        CUtil::SimpleRunApp(&process, file, nullptr, nullptr, SW_HIDE, 1000);
        EXPECT_EQ(process, nullptr);
    }
    CUtil::SimpleRunApp(nullptr, &missing[0], nullptr, nullptr, SW_HIDE, 1000);
}

TEST(SimpleRunApp, NameThatWouldBeCutIsNotStarted)
{
    // A folder padded with "./" so that the join, cut to the 519 characters its buffer holds,
    // would end exactly after "HobwickProbe.exe": a cut would start that program instead.
    std::wstring base = ProgramFolder();
    size_t length = base.size() + wcslen(L"HobwickProbe.exe");
    ASSERT_LT(length, 500u);
    // Each "./" adds 2 characters, so the gap to 519 must be even. "a/../" adds 5 and leads back
    // to the same folder. With a folder of 44 characters, the 16 of the name make 60 and the gap
    // 459 is odd; at 65 it is 454, filled by 227 pads.
    if ((519 - length) % 2 != 0) {
        base += L"a/../";
        length += 5;
    }
    while (length < 519) {
        base += L"./";
        length += 2;
    }
    std::wstring cut = base;
    for (auto& c : cut)
        if (c == L'\\')
            c = L'/';
    cut += L"HobwickProbe.exe";
    ASSERT_EQ(cut.size(), 519u);
    // Proves that the cut path names a real program, so the null process below comes from refusing
    // the name and not from a missing file.
    ASSERT_EQ(CUtil::IsFileExists(cut.c_str()), 1);

    // 25 characters after a folder of 503 make 528, which is 9 too many; those 9 are exactly
    // ".not.this".
    std::wstring file = L"HobwickProbe.exe.not.this";
    wchar_t parameters[] = L"exit 5";
    HANDLE process = reinterpret_cast<HANDLE>(0x1234);
    CUtil::SimpleRunApp(&process, &file[0], &base[0], parameters, SW_HIDE, 30000);
    EXPECT_EQ(process, nullptr);

    // The same folder with a name that fits starts the program.
    file = L"HobwickProbe.exe";
    // Removes one "./", so the join is 501 + 16 = 517 characters and fits.
    base.erase(base.size() - 2);
    CUtil::SimpleRunApp(&process, &file[0], &base[0], parameters, SW_HIDE, 30000);
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(ExitCodeOf(process), 5u);
}

// A windowed program has no console; after the call it has one, and what it prints through
// the standard output shows there at once, unflushed. The standard output stream itself goes
// there: no other stream is left open.
TEST(InitConsoleWindow, StandardOutputOfAWindowedProgramReachesItsNewConsole)
{
    TempFolder folder;
    const std::wstring report = folder / L"console.txt";
    HANDLE process = nullptr;
    wchar_t file[] = L"HobwickProbe.exe";
    // The probe gets the path of a report file, since this process cannot read the child's console
    // directly. The quotes keep a path with spaces in one argument.
    std::wstring parameters = L"console \"" + report + L"\"";
    CUtil::SimpleRunApp(&process, file, nullptr, &parameters[0], SW_HIDE, 30000);
    ASSERT_NE(process, nullptr);
    ASSERT_EQ(ExitCodeOf(process), 0u);
    EXPECT_EQ(TempFolder::Contents(report), "console\nstreams opened: 0\nconsole works\n2 + 3 = 5\n\n");
}

class HiddenWindow : public ::testing::Test {
protected:
    // Windows go before classes, because UnregisterClassW fails while a window of the class still
    // exists.
    void TearDown() override
    {
        for (HWND window : m_windows)
            DestroyWindow(window);
        for (const auto& name : m_classes)
            UnregisterClassW(name.c_str(), nullptr);
    }
    // Records a window and its class for TearDown and passes the window through, so it can wrap a
    // call inside an assertion. The class is recorded even for a null window.
    HWND Keep(HWND window, const std::wstring& className)
    {
        if (window)
            m_windows.push_back(window);
        m_classes.push_back(className);
        return window;
    }
    static std::wstring UniqueName(const wchar_t* tag)
    {
        // The counter lives as long as the process, so names differ between tests too, as in
        // HobwickTestNamed4321_1 and HobwickTestTwice4321_2.
        static int serial = 0;
        return std::wstring(L"HobwickTest") + tag + std::to_wstring(GetCurrentProcessId()) + L"_" +
               std::to_wstring(++serial);
    }

    // As a fixture member it exists before the test body starts and until after TearDown.
    MessageBoxRecorder m_boxes;
    std::vector<HWND> m_windows;
    std::vector<std::wstring> m_classes;
};

TEST_F(HiddenWindow, WindowOfTheNamedClassNeverShown)
{
    const std::wstring name = UniqueName(L"Named");
    HWND window = Keep(CUtil::CreateHideMsgWindow(&PlainProcedure, name.c_str(), nullptr), name);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ClassNameOf(window), name);
    EXPECT_FALSE(IsWindowVisible(window));
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    EXPECT_STREQ(title, L"A Real Win App");
    EXPECT_EQ(GetClassLongPtrW(window, GCL_STYLE), static_cast<ULONG_PTR>(CS_HREDRAW | CS_VREDRAW));
    // Masked, unlike the class style above, because the system may add bits such as
    // WS_CLIPSIBLINGS to a top-level window.
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & WS_OVERLAPPEDWINDOW, static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(HiddenWindow, SecondWindowOfTheSameClassNameIsRefusedSilently)
{
    const std::wstring name = UniqueName(L"Twice");
    ASSERT_NE(Keep(CUtil::CreateHideMsgWindow(&PlainProcedure, name.c_str(), nullptr), name), nullptr);
    EXPECT_EQ(CUtil::CreateHideMsgWindow(&PlainProcedure, name.c_str(), nullptr), nullptr);
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(HiddenWindow, NoNameGivesAFreshGuidClass)
{
    HWND first = CUtil::CreateHideMsgWindow(&PlainProcedure, nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    // The class name was generated inside the call, so it has to be read back from the window
    // while that still exists.
    Keep(first, ClassNameOf(first));
    HWND second = CUtil::CreateHideMsgWindow(&PlainProcedure, L"", nullptr);
    ASSERT_NE(second, nullptr);
    Keep(second, ClassNameOf(second));
    EXPECT_TRUE(IsGuidText(ClassNameOf(first))) << ClassNameOf(first);
    EXPECT_TRUE(IsGuidText(ClassNameOf(second))) << ClassNameOf(second);
    EXPECT_NE(ClassNameOf(first), ClassNameOf(second));
}

TEST_F(HiddenWindow, GuidClassLeavesTheCallersApartmentAsItWas)
{
    // A COM apartment belongs to a thread, so a fresh thread gives a known start and leaves the
    // test runner's own state alone.
    std::thread([] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        HWND window = CUtil::CreateHideMsgWindow(&PlainProcedure, nullptr, nullptr);
        EXPECT_NE(window, nullptr);
        // Still in the multithreaded apartment: entering again only counts.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
        const std::wstring name = ClassNameOf(window);
        // Only the creating thread can destroy a window, so this cannot be left to TearDown.
        DestroyWindow(window);
        UnregisterClassW(name.c_str(), nullptr);
        // One call for each successful CoInitializeEx; S_FALSE counts as success.
        CoUninitialize();
        CoUninitialize();
    }).join();
}

TEST_F(HiddenWindow, ClassNameLongerThanItsBufferIsRefused)
{
    const std::wstring name = UniqueName(L"Long") + std::wstring(64, L'n');
    EXPECT_EQ(CUtil::CreateHideMsgWindow(&PlainProcedure, name.c_str(), nullptr), nullptr);
    EXPECT_TRUE(m_boxes.Texts().empty());
    const std::wstring fits = UniqueName(L"Fits");
    // Pads the name to exactly 63 characters, the longest accepted: a 22-character name gets 41
    // more.
    const std::wstring longest = fits + std::wstring(63 - fits.size(), L'n');
    EXPECT_NE(Keep(CUtil::CreateHideMsgWindow(&PlainProcedure, longest.c_str(), nullptr), longest), nullptr);
}

TEST_F(HiddenWindow, FailedCreationShowsTheSystemsText)
{
    const std::wstring name = UniqueName(L"Orphan");
    // No window will exist, but a class registered before the creation failed must still be
    // removed.
    Keep(nullptr, name);
    HWND missingParent = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7FFF0F0E));
    EXPECT_EQ(CUtil::CreateHideMsgWindow(&PlainProcedure, name.c_str(), missingParent), nullptr);
    // Read at once, before GetErrorMessage can overwrite it. The error code therefore has to
    // survive the message box shown inside the call.
    const DWORD error = GetLastError();
    wchar_t expected[260];
    CUtil::GetErrorMessage(expected, 260, ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    // Exactly one box, with the same text GetErrorMessage gives for that code.
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::wstring>{expected});
}
