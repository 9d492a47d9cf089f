#pragma once
// Class ids and resources of the kit's test COM server.

#include <windows.h>

// {8A4F2C61-3B7D-4E95-A1C8-5D2E9F0B7C34}
static const CLSID CLSID_KitTestFilter = {0x8a4f2c61, 0x3b7d, 0x4e95, {0xa1, 0xc8, 0x5d, 0x2e, 0x9f, 0x0b, 0x7c, 0x34}};
// {8A4F2C62-3B7D-4E95-A1C8-5D2E9F0B7C34}
static const CLSID CLSID_KitTestPage = {0x8a4f2c62, 0x3b7d, 0x4e95, {0xa1, 0xc8, 0x5d, 0x2e, 0x9f, 0x0b, 0x7c, 0x34}};

#define KIT_TEST_FILTER_NAME L"Kit Test Filter"
#define KIT_TEST_PAGE_NAME L"Kit Test Page"
#define KIT_TEST_PAGE_TITLE L"Kit Test Page Title"
#define KIT_TEST_MERIT 0x00200000

#define IDD_KIT_TEST_PAGE 101
#define IDS_KIT_TEST_PAGE_TITLE 102
