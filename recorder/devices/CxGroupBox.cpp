/*
 * Builds one device's panel of disabled controls and a level slider around a group-box frame. The
 * constructor creates the frame; CreateChildren adds the check box, name, radios, channel boxes
 * and slider, then resizes the frame to what was placed. Its order matters: the radios exist
 * before the controller's current source picks one to check, and the controller exists before the
 * slider takes its range and position from it. The rows are all placed down from the top of one
 * reference rectangle.
 */
#include "CxGroupBox.h"

#include <algorithm>

#include "LevelSliderMapping.h"

IMPLEMENT_DYNAMIC(CxGroupBox, CWnd)

namespace {

const DWORD kShownDisabled = WS_CHILD | WS_VISIBLE | WS_DISABLED;

// The rows of radio k below the reference rectangle's top.
int RadioTop(const RECT& reference, size_t k)
{
    // Rows are 20 high and 25 apart: with the reference top at 10, radio 2 spans 80 to 100.
    return reference.top + 20 + 25 * static_cast<int>(k);
}

int RadioBottom(const RECT& reference, size_t k)
{
    return reference.top + 40 + 25 * static_cast<int>(k);
}

}  // namespace

CxGroupBox::CxGroupBox(const RECT& frame, HWND parent) : m_parent(parent), m_frame(frame)
{
    m_font.Attach(GetStockObject(DEFAULT_GUI_FONT));
    Create(L"Button", L"", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, m_frame, Parent(), 0);
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetSafeHandle()), TRUE);
}

CxGroupBox::~CxGroupBox()
{
    radios.clear();
    controller.reset();
}

int CxGroupBox::CreateChildren(const DeviceRecord& record, RECT reference)
{
    enableCheck.Create(L"", kShownDisabled | WS_TABSTOP | BS_AUTOCHECKBOX, reference, Parent(), IDC_DEVICE_ENABLE);
    enableCheck.SetFont(&m_font);
    enableCheck.SetCheck(BST_CHECKED);

    // Text is measured with the panel's font, in the frame's device context.
    CDC* dc = GetDC();
    CFont* previousFont = dc->SelectObject(&m_font);
    const CSize nameSize = dc->GetTextExtent(record.name.c_str(), static_cast<int>(record.name.size()));
    const RECT nameRect = {reference.right, reference.top, reference.right + nameSize.cx, reference.bottom};
    m_nameLabel.Create(record.name.c_str(), kShownDisabled | WS_TABSTOP | SS_NOTIFY, nameRect, Parent(),
                       IDC_DEVICE_NAME);
    m_nameLabel.SetFont(&m_font);
    CreateSourceRadios(record, reference, dc);

    controller = std::make_unique<CInputVolumeController>(record.mixerId, record.lines, record.name, record.deviceId);
    const UINT source = controller->GetCurrentSource();
    // An index past the last radio, or a panel without radios, leaves none checked.
    if (source < radios.size())
        radios[source]->SetCheck(BST_CHECKED);
    // The device context gets its own font back before its release, once the name and the captions
    // are measured.
    dc->SelectObject(previousFont);
    ReleaseDC(dc);

    const int rowTop = RadioTop(reference, 0);
    const int rowBottom = RadioBottom(reference, 0);
    CreateChannelBoxes(rowTop, rowBottom);
    CreateLevelSlider(rowTop, rowBottom);

    // With the reference from 10 to 30 and three radios, the last one ends at 100: byRadios is 105
    // - 10 = 95 and byChannels 50 + 25 - 30 = 45, so the frame is 95 high and 100 is returned.
    const int lastRadioBottom = radios.empty() ? 0 : RadioBottom(reference, radios.size() - 1);
    const int byRadios = std::max(15, lastRadioBottom + 5) - static_cast<int>(reference.top);
    // rowBottom + 25 is the lower edge of the right channel box, which takes up its room though it
    // is hidden.
    const int byChannels = rowBottom + 25 - static_cast<int>(reference.bottom);
    const int height = std::max(byRadios, byChannels);
    // No insert-after window: the frame also goes to the top of its siblings.
    SetWindowPos(nullptr, 0, 0, m_frame.right - m_frame.left, height, SWP_NOMOVE);
    return height + 5;
}

LRESULT CxGroupBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ERASEBKGND)
        return 1;
    return CWnd::WindowProc(message, wParam, lParam);
}

void CxGroupBox::CreateSourceRadios(const DeviceRecord& record, const RECT& reference, CDC* dc)
{
    for (size_t k = 0; k < record.lines.size(); ++k) {
        const wchar_t* caption = record.lines[k].szShortName;
        const CSize size = dc->GetTextExtent(caption, static_cast<int>(wcslen(caption)));
        const RECT rect = {reference.left, RadioTop(reference, k), reference.left + size.cx + 15,
                           RadioBottom(reference, k)};
        // WS_GROUP on the first radio only puts all of them in one group.
        const DWORD style = kShownDisabled | BS_AUTORADIOBUTTON | (k == 0 ? WS_GROUP : 0);
        // Held by pointer because the window map refers to a CButton by its address, which must
        // not change when the vector grows.
        auto radio = std::make_unique<CButton>();
        radio->CreateEx(WS_EX_NOACTIVATE | WS_EX_NOPARENTNOTIFY, L"Button", caption, style, rect, Parent(),
                        IDC_SOURCE_LINE);
        radio->SetFont(&m_font);
        radios.push_back(std::move(radio));
    }
}

void CxGroupBox::CreateChannelBoxes(int rowTop, int rowBottom)
{
    const DWORD style = WS_CHILD | WS_DISABLED | WS_TABSTOP | BS_AUTOCHECKBOX;
    m_leftChannel.Create(L"左声道", style, RECT{134, rowTop, 194, rowBottom}, Parent(), IDC_LEFT_CHANNEL);
    m_rightChannel.Create(L"右声道", style, RECT{134, rowBottom + 5, 194, rowBottom + 25}, Parent(),
                          IDC_RIGHT_CHANNEL);
}

void CxGroupBox::CreateLevelSlider(int rowTop, int rowBottom)
{
    levelSlider.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_HORZ, RECT{255, rowTop, 355, rowBottom}, Parent(),
                       IDC_INPUT_LEVEL);
    levelSlider.SetRange(0, 100);
    levelSlider.SetPos(100);
    // Without a controller or a current control the slider keeps the range 0 to 100 and stands at
    // 100.
    const VolumeControl* current = controller ? controller->current : nullptr;
    if (!current)
        return;
    int low = 0, high = 0;
    SliderRangeForControl(*current, &low, &high);
    // The range goes first, as a trackbar keeps its position within the range it has at that
    // moment.
    levelSlider.SetRange(low, high, FALSE);
    levelSlider.SetTicFreq(static_cast<int>((current->maximum - current->minimum) / 100.0f));
    levelSlider.SetPos(SliderPositionForLevel(controller->osClass, *current));
}

CWnd* CxGroupBox::Parent() const
{
    return CWnd::FromHandle(m_parent);
}
