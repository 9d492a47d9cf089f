#pragma once
// Resource and control identifiers of the program.

#define IDS_ABOUTBOX 101
#define IDD_LARKDECK_DIALOG 102
#define IDR_MAINFRAME 128
#define IDC_RECORDER_CURSOR 144

// System-menu command of the About item; its low four bits are clear, as the system asks.
#define IDM_ABOUTBOX 0x0010

// Controls of the main window.
#define IDC_RECORD 1001
#define IDC_PLAY 1003
#define IDC_STOP_RECORD 1004
#define IDC_SAVE_PATH 1005
#define IDC_BROWSE 1006
#define IDC_GOTO_FOLDER 1013
#define IDC_STOP_PLAY 1018
#define IDC_PLAY_PROGRESS 1019
