#pragma once
// The application object: runs the main window modally and ends with it.

#include "afxwin.h"

class CLarkdeckApp : public CWinApp {
public:
    CLarkdeckApp();
    ~CLarkdeckApp() override;

    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};
