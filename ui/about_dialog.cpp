#include "ui/about_dialog.h"

#include "ui/resource_ids.h"

CAboutDialog::CAboutDialog() : CDialog(IDD_ABOUT) {}

// The about box binds no controls.
void CAboutDialog::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }

BEGIN_MESSAGE_MAP(CAboutDialog, CDialog)
END_MESSAGE_MAP()
