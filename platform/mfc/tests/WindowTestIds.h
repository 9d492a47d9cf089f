#pragma once
// Resource ids of the window-layer tests' dialogs.

#define IDD_PLAIN 200
#define IDD_VISIBLE 201

#define IDC_LABEL 1001
#define IDC_CHECK 1002
#define IDC_OPEN_INNER 1003
#define IDC_EDIT 1004

#define IDS_TEST_ABOUT 101
