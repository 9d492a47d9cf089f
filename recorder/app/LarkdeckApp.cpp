#include "LarkdeckApp.h"

#include "LarkdeckDlg.h"

BEGIN_MESSAGE_MAP(CLarkdeckApp, CWinApp)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CLarkdeckApp::CLarkdeckApp() : CWinApp(nullptr)
{
}

CLarkdeckApp::~CLarkdeckApp() = default;

BOOL CLarkdeckApp::InitInstance()
{
    CWinApp::InitInstance();
    CLarkdeckDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    // The window object goes with this scope: the framework must not find it afterwards.
    m_pMainWnd = nullptr;
    return FALSE;
}

CLarkdeckApp theApp;
