#pragma once
// The process-wide map from hidden window to the CMsgWnd that receives its messages.

#include <windows.h>

#include "afxtempl.h"

namespace nsPlimsk {

class CMsgWnd;

using WindowMap = CMap<HWND, HWND, CMsgWnd*, CMsgWnd*>;

WindowMap& TheWindowMap();

} // namespace nsPlimsk
