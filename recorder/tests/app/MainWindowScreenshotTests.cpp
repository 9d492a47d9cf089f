// The main window as it shows on the display, with its Chinese captions drawn as glyphs:
// a screenshot is kept as build/artifacts/main-window.png. And the title bar's buttons as a
// desktop that draws title bars shows them: symbols of the system's Marlett font.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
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

int CALLBACK CountFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found)
{
    ++*reinterpret_cast<int*>(found);
    return 1;
}

// Families of that name and character set that the system's font list holds.
int FontFamilies(const wchar_t* name, BYTE charset)
{
    LOGFONTW wanted = {};
    wanted.lfCharSet = charset;
    lstrcpynW(wanted.lfFaceName, name, LF_FACESIZE);
    int found = 0;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &wanted, &CountFamily, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

// The dark pixels of a caption button as the title bar draws it (DrawFrameControl, which
// takes its glyph from Marlett), inside its raised 2-pixel edge.
struct Glyph {
    int width = 0, height = 0;
    std::vector<bool> ink;
    bool At(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && ink[y * width + x]; }
    RECT Bounds() const
    {
        RECT box = {width, height, -1, -1};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (At(x, y))
                    box = {std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x + 1),
                           std::max<LONG>(box.bottom, y + 1)};
        return box;
    }
    std::string Picture() const
    {
        std::string text;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                text += At(x, y) ? '#' : '.';
            text += '\n';
        }
        return text;
    }
};

Glyph CaptionButton(UINT button, int width, int height)
{
    const int edge = 2;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    RECT rect = {0, 0, width, height};
    DrawFrameControl(memory, &rect, DFC_CAPTION, button);
    const COLORREF face = GetSysColor(COLOR_BTNFACE), text = GetSysColor(COLOR_BTNTEXT);
    const auto luma = [](COLORREF c) { return GetRValue(c) * 3 + GetGValue(c) * 6 + GetBValue(c); };
    const int threshold = (luma(face) + luma(text)) / 2;
    Glyph glyph;
    glyph.width = width - 2 * edge;
    glyph.height = height - 2 * edge;
    for (int y = 0; y < glyph.height; ++y)
        for (int x = 0; x < glyph.width; ++x)
            glyph.ink.push_back(luma(GetPixel(memory, x + edge, y + edge)) < threshold);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return glyph;
}

// The pixels of text drawn in black on white with the font, in a bitmap of width x height.
std::vector<DWORD> TextPixels(const LOGFONTW& logFont, const wchar_t* text, int width, int height)
{
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    HFONT font = CreateFontIndirectW(&logFont);
    HGDIOBJ oldFont = SelectObject(memory, font);
    RECT rect = {0, 0, width, height};
    FillRect(memory, &rect, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(memory, RGB(0, 0, 0));
    SetBkMode(memory, TRANSPARENT);
    DrawTextW(memory, text, -1, &rect, DT_SINGLELINE | DT_NOPREFIX);
    std::vector<DWORD> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(GetPixel(memory, x, y));
    SelectObject(memory, oldFont);
    DeleteObject(font);
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// Share of the ink whose mirror image across the glyph's vertical middle, give or take a
// pixel for rounding, is ink too: 1 for an X, well below for the letter "r".
double MirrorMatch(const Glyph& glyph)
{
    const RECT box = glyph.Bounds();
    int ink = 0, matched = 0;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) {
            if (!glyph.At(x, y))
                continue;
            ++ink;
            const int mirror = box.left + box.right - 1 - x;
            matched += glyph.At(mirror - 1, y) || glyph.At(mirror, y) || glyph.At(mirror + 1, y);
        }
    return ink ? static_cast<double>(matched) / ink : 0;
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

// A title bar draws its minimise, maximise and close buttons as the characters "0", "1" and
// "r" of the Marlett symbol font; where that font is missing another font's letters stand
// there instead. Drawn at the size of a title bar's buttons and at three times that size.
TEST(MainWindowScreenshot, TitleBarButtonsAreSymbolsNotLetters)
{
    EXPECT_GE(FontFamilies(L"Marlett", SYMBOL_CHARSET), 1);

    const int width = GetSystemMetrics(SM_CXSIZE), height = GetSystemMetrics(SM_CYSIZE);
    ASSERT_GT(width, 8);
    ASSERT_GT(height, 8);
    for (int scale : {1, 3}) {
        SCOPED_TRACE("buttons of " + std::to_string(width * scale) + "x" + std::to_string(height * scale));
        // Minimise: a bar low in the button, much wider than high (a "0" is higher than wide).
        const Glyph minimise = CaptionButton(DFCS_CAPTIONMIN, width * scale, height * scale);
        const RECT bar = minimise.Bounds();
        EXPECT_GE(bar.right - bar.left, 2 * (bar.bottom - bar.top)) << minimise.Picture();
        EXPECT_GT(bar.top, minimise.height / 2) << minimise.Picture();

        // Maximise: a window's outline, about as wide as high (a "1" is a narrow stroke).
        const Glyph maximise = CaptionButton(DFCS_CAPTIONMAX, width * scale, height * scale);
        const RECT box = maximise.Bounds();
        EXPECT_GE(4 * (box.right - box.left), 3 * (box.bottom - box.top)) << maximise.Picture();
        EXPECT_FALSE(maximise.At((box.left + box.right) / 2, (box.top + box.bottom) / 2 + 1)) << maximise.Picture();

        // Close: an X, the same mirrored (an "r" leans to one side).
        const Glyph close = CaptionButton(DFCS_CAPTIONCLOSE, width * scale, height * scale);
        EXPECT_GE(MirrorMatch(close), 0.9) << close.Picture();
        const RECT cross = close.Bounds();
        EXPECT_GE(4 * (cross.right - cross.left), 3 * (cross.bottom - cross.top)) << close.Picture();
    }
}

// The title bar's own font shows the Chinese title: "录" and "音" drawn in it are two
// different glyphs, where a font without them draws the same empty box twice.
TEST(MainWindowScreenshot, TitleBarFontDrawsChinese)
{
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof(metrics);
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
    const std::vector<DWORD> first = TextPixels(metrics.lfCaptionFont, L"录", 40, 40);
    const std::vector<DWORD> second = TextPixels(metrics.lfCaptionFont, L"音", 40, 40);
    EXPECT_GT(Colours(first), 1u);
    EXPECT_GT(Colours(second), 1u);
    EXPECT_TRUE(first != second) << "both are drawn as the same box";
}
