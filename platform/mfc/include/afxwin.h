#pragma once
// Umbrella header of our MFC stand-in, as the deliverables include it.

#include <windows.h>
#include "afxstr.h"
#include "afxmsgbox.h"
#include "afxfilefind.h"
