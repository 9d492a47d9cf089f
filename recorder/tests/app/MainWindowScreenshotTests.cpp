// The main window as it shows on the display, with its Chinese captions drawn as glyphs:
// a screenshot is kept as build/artifacts/main-window.png.

#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "LinuxCommand.h"
#include "MainWindowSession.h"
#include "MessageBoxRecorder.h"
#include "ProgramFolderFiles.h"
#include "TempFolder.h"

namespace {

// The screen's pixels in rect, as 0x00RRGGBB values, row by row.
std::vector<DWORD> ScreenPixels(const RECT& rect)
{
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    std::vector<DWORD> pixels(static_cast<size_t>(width) * height);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    GdiFlush();
    memcpy(pixels.data(), bits, pixels.size() * sizeof(DWORD));
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    for (DWORD& pixel : pixels)
        pixel &= 0x00FFFFFF;
    return pixels;
}

// A button's face inside its border and focus frame.
std::vector<DWORD> ButtonFace(const MainWindowSession& window, int id)
{
    RECT rect = {};
    GetWindowRect(window.Control(id), &rect);
    InflateRect(&rect, -5, -5);
    return ScreenPixels(rect);
}

size_t Colours(const std::vector<DWORD>& pixels)
{
    return std::set<DWORD>(pixels.begin(), pixels.end()).size();
}

} // namespace

TEST(MainWindowScreenshot, ShowsTheWindowWithItsChineseCaptions)
{
    MessageBoxRecorder boxes;
    ProgramFolderFiles files;
    MainWindowSession window;
    ASSERT_TRUE(window.WaitReady());
    const HWND hwnd = window.Window();
    window.OnUi([&] {
        SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetFocus(window.Control(IDC_SAVE_PATH));
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    });
    Sleep(300);

    RECT rect = {};
    GetWindowRect(hwnd, &rect);
    const std::vector<DWORD> whole = ScreenPixels(rect);
    EXPECT_GT(Colours(whole), 8u);

    // Each caption's ink: "录音" and "播放" (both enabled) look different, as glyphs do and
    // replacement boxes would not; the two disabled "停止" look the same.
    const std::vector<DWORD> record = ButtonFace(window, IDC_RECORD);
    const std::vector<DWORD> play = ButtonFace(window, IDC_PLAY);
    EXPECT_GT(Colours(record), 1u);
    EXPECT_GT(Colours(play), 1u);
    EXPECT_NE(record, play);
    EXPECT_EQ(ButtonFace(window, IDC_STOP_RECORD), ButtonFace(window, IDC_STOP_PLAY));

    const std::wstring artifacts = MainWindowSession::ProgramFolder() + L"..\\..\\artifacts";
    CreateDirectoryW(artifacts.c_str(), nullptr);
    const std::string shot = UnixPath(artifacts) + "/main-window.png";
    const std::string geometry = std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top) +
                                 "+" + std::to_string(rect.left) + "+" + std::to_string(rect.top);
    // The command runs in a fresh folder of its own, where no earlier run left its files.
    TempFolder work;
    std::string output;
    ASSERT_EQ(RunLinuxCommand(work.Path(), "import -window root -crop " + geometry + " +repage " + ShellQuote(shot) +
                                             " && identify -format '%w %h %k' " + ShellQuote(shot),
                              &output),
              0)
        << output;
    const std::string expected = std::to_string(rect.right - rect.left) + " " + std::to_string(rect.bottom - rect.top);
    EXPECT_EQ(output.substr(0, expected.size()), expected);
    EXPECT_GT(std::stoi(output.substr(expected.size())), 8) << output;
    EXPECT_TRUE(boxes.Texts().empty());
}
