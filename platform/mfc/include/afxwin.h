#pragma once
// Umbrella header of our MFC stand-in, as the deliverables include it.

#include <windows.h>
#include <tchar.h>
#include "afxdiag.h"
#include "afxstr.h"
#include "afxmsgbox.h"
#include "afxfilefind.h"
#include "afxtypes.h"
#include "afxobj.h"
#include "afxgdi.h"
#include "afxwnd.h"
#include "afxmsg.h"
#include "afxdlg.h"
#include "afxctrls.h"
#include "afxcmn.h"
#include "afxapp.h"
