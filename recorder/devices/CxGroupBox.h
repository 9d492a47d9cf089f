#pragma once
// The device panel: a group-box frame for one recording device of the inventory, with a
// checked box and the device name across its top edge, one radio per source line of the
// device's recording destination (the one the recording multiplexer selects is checked),
// two hidden channel boxes, and a slider for the device's recording level. Only the slider
// takes input; the main window handles its scroll messages.
//
// Every child is a child of the main window, a sibling of the frame, placed in the main
// window's client coordinates.

#include <memory>
#include <vector>

#include "afxcmn.h"
#include "afxctrls.h"
#include "afxgdi.h"
#include "afxwnd.h"

#include "DeviceRecord.h"
#include "InputVolumeController.h"

// Control ids of a panel's children (the same for every panel).
#define IDC_DEVICE_ENABLE 2000
#define IDC_DEVICE_NAME 2001
#define IDC_SOURCE_LINE 2002
#define IDC_LEFT_CHANNEL 2003
#define IDC_RIGHT_CHANNEL 2004
#define IDC_INPUT_LEVEL 2005

class CxGroupBox : public CWnd {
    DECLARE_DYNAMIC(CxGroupBox)
public:
    // Creates the frame window over frame in the parent's client coordinates.
    CxGroupBox(const RECT& frame, HWND parent);
    ~CxGroupBox() override;

    // Builds the children for the record, placed from the reference rectangle (the check
    // box's place), creates the level controller and sizes the frame to its content.
    // Returns the frame's new height + 5.
    int CreateChildren(const DeviceRecord& record, RECT reference);

    // The frame never erases its background: the parent's shows through.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    CButton enableCheck;
    std::vector<std::unique_ptr<CButton>> radios;
    CSliderCtrl levelSlider;
    std::unique_ptr<CInputVolumeController> controller;

private:
    void CreateSourceRadios(const DeviceRecord& record, const RECT& reference, CDC* dc);
    void CreateChannelBoxes(int rowTop, int rowBottom);
    void CreateLevelSlider(int rowTop, int rowBottom);
    CWnd* Parent() const;

    HWND m_parent;
    RECT m_frame;
    CFont m_font;
    CStatic m_nameLabel;
    CButton m_leftChannel;
    CButton m_rightChannel;
};
