#pragma once
// Message boxes. Every box the deliverables show goes through AfxMessageBox, and a test can
// install a hook that receives the text instead of a modal window appearing.

#include <windows.h>
#include "afxexport.h"

// Receives the text, caption and style of a box that would be shown; returns the button
// "pressed".
typedef int (*AfxMessageBoxHook)(const wchar_t* text, const wchar_t* caption, UINT type);

// Installs hook (null restores real boxes); returns the previous hook.
LARKAFX_API AfxMessageBoxHook AfxSetMessageBoxHook(AfxMessageBoxHook hook);

// Shows text in a modal box titled with the application name; returns the button pressed.
LARKAFX_API int AfxMessageBox(const wchar_t* text, UINT type = MB_OK, UINT helpId = 0);

// Shows text in a modal box with the given owner (may be null) and caption, through the same
// hook as AfxMessageBox; for boxes whose caption is not the application name.
LARKAFX_API int AfxMessageBoxCaption(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);

// The title of message boxes: the name set by the application object, else the program's
// file name without its extension.
LARKAFX_API const wchar_t* AfxGetAppName();
LARKAFX_API void AfxSetAppName(const wchar_t* name);
