#pragma once
// Resource and control identifiers of the About box.

#include "Resource.h"

#define IDD_ABOUTBOX 100
#define IDC_HYPERLINK 1017
