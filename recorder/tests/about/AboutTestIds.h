/*
 * Uses plain integer macros, which a resource script and C++ code can both include, so templates
 * and the tests looking up their controls share one number.
 */
#pragma once
// Templates and controls of the test dialogs in AboutControlsTests.rc.

#define IDD_LINK_TEST 200
#define IDD_RESIZE_TEST 201

#define IDC_LINK_LEFT 3001
#define IDC_LINK_RIGHT 3002
#define IDC_LINK_CENTER_SHRINK 3003
#define IDC_LINK_CENTER_GROW 3004
#define IDC_LINK_EMPTY 3005
#define IDC_LINK_FIXED 3006
#define IDC_LINK_CLICK 3007

#define IDC_BOTTOM_RIGHT 3101
#define IDC_STRETCH 3102
#define IDC_CENTRED 3103
#define IDC_SECOND_NONE 3104
#define IDC_LIST 3105
#define IDC_RADIO 3106
#define IDC_PLAIN_BUTTON 3107
