#include "ui/meter_dialog.h"

#include <cstdint>

#include "framework/gdi.h"
#include "framework/menu.h"
#include "framework/message_box.h"
#include "framework/resources.h"
#include "framework/string.h"
#include "serial/link_messages.h"
#include "ui/about_dialog.h"
#include "ui/resource_ids.h"

namespace {

// The line to the board: 9600 baud, 8 data bits, no parity, 1 stop bit.
constexpr int kBaud = 9600;
constexpr char kParity = 'N';
constexpr int kDataBits = 8;
constexpr int kStopBits = 1;
constexpr DWORD kTransmitBufferSize = 1024;

constexpr COLORREF kReadingTextColour = RGB(0, 0, 255);

}  // namespace

CMeterDialog::CMeterDialog(CWnd* pParent)
    : CDialog(IDD_METER, pParent),
      m_enlargedLogFont(),
      m_reading(*this),
      m_receiver(*this),
      m_bPortOpen(FALSE) {
  m_hIcon = LoadIconA(AfxFindResourceHandle(MAKEINTRESOURCEA(IDI_APP), RT_GROUP_ICON),
                      MAKEINTRESOURCEA(IDI_APP));
}

CMeterDialog::~CMeterDialog() = default;

BEGIN_MESSAGE_MAP(CMeterDialog, CDialog)
  ON_WM_SYSCOMMAND()
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_BN_CLICKED(IDC_OPEN_PORT, &CMeterDialog::OnOpenPort)
  ON_BN_CLICKED(IDC_CLOSE_PORT, &CMeterDialog::OnClosePort)
  ON_BN_CLICKED(IDC_CALIBRATE, &CMeterDialog::OnCalibrate)
  ON_MESSAGE(WM_LINK_FAULT, &CMeterDialog::OnPortFault)
  ON_MESSAGE(WM_LINK_BYTE, &CMeterDialog::OnPortByte)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

void CMeterDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_RANGE, m_rangeBox);
  DDX_Control(pDX, IDC_READING, m_readingBox);
  DDX_Control(pDX, IDC_PORT_LIST, m_portList);
  DDX_Control(pDX, IDC_CLOSE_PORT, m_closeButton);
  DDX_Control(pDX, IDC_OPEN_PORT, m_openButton);
}

BOOL CMeterDialog::OnInitDialog() {
  CDialog::OnInitDialog();

  AddAboutItemToSystemMenu();
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  m_closeButton.EnableWindow(FALSE);
  m_portList.SetCurSel(0);
  m_receiver.Reset();
  m_reading.ResetCalibration();
  CreateEnlargedFont();
  return TRUE;
}

// Made for the reading, yet given to no control: in the reading box, one line
// of the dialog's font high, the value on its second line would not show.
void CMeterDialog::CreateEnlargedFont() {
  const HFONT boxFont = m_readingBox.GetFont();
  if (boxFont == NULL || !CFont::GetLogFontOf(boxFont, &m_enlargedLogFont)) return;
  // Truncated toward zero: a height of -21 becomes -52.
  m_enlargedLogFont.lfHeight = static_cast<LONG>(m_enlargedLogFont.lfHeight * 2.5);
  m_enlargedFont.CreateFontIndirect(&m_enlargedLogFont);
}

void CMeterDialog::AddAboutItemToSystemMenu() {
  CMenu sysMenu = GetSystemMenu(FALSE);
  if (sysMenu.GetSafeHmenu() == NULL) return;
  CString aboutItem;
  aboutItem.LoadString(IDS_ABOUT_ITEM);
  if (aboutItem.IsEmpty()) return;
  sysMenu.AppendMenu(MF_SEPARATOR);
  sysMenu.AppendMenu(MF_STRING, IDM_ABOUT, aboutItem);
}

void CMeterDialog::OnSysCommand(UINT nID, LPARAM /*lParam*/) {
  if ((nID & 0xFFF0) == IDM_ABOUT) {
    CAboutDialog about;
    about.DoModal();
  } else {
    Default();
  }
}

// Minimised, the window shows the program icon centred in its client area.
void CMeterDialog::OnPaint() {
  if (!IsIconic()) {
    Default();
    return;
  }
  CPaintDC dc(this);
  SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
  RECT rect;
  GetClientRect(&rect);
  const int x = (rect.right - rect.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (rect.bottom - rect.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
  dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CMeterDialog::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CMeterDialog::OnOpenPort() {
  const int selection = m_portList.GetCurSel();
  const UINT portNumber = selection == CB_ERR ? 0 : static_cast<UINT>(selection) + 1;

  // While Open shows a warning box the dialog stays usable: keep the open
  // button disabled so that no second Open starts on the link meanwhile.
  // Disabled, the button loses the keyboard focus, and with no control
  // focused Enter presses "退出": a successful open hands the focus to the
  // close button, a failed one gives it back, so that Enter or Space goes on
  // working the port instead of ending the program.
  const bool hadFocus = GetFocus() == &m_openButton;
  m_openButton.EnableWindow(FALSE);
  const BOOL opened = m_link.Open(this, portNumber, kBaud, kParity, kDataBits, kStopBits,
                                  EV_RXCHAR, kTransmitBufferSize);
  if (opened) {
    m_link.StartMonitoring();
    m_receiver.Reset();
    ShowPortState(TRUE);
    if (hadFocus) GotoDlgCtrl(&m_closeButton);
  } else {
    ShowPortState(FALSE);
    if (hadFocus) GotoDlgCtrl(&m_openButton);
    AfxMessageBox("打开串口出错，请检查串口号是正确或串口被占用!", MB_ICONERROR, 0);
  }
}

void CMeterDialog::OnClosePort() {
  if (!m_bPortOpen) return;
  m_link.StopMonitoring();
  ShowPortState(FALSE);
}

void CMeterDialog::ShowPortState(BOOL bOpen) {
  m_bPortOpen = bOpen;
  m_openButton.EnableWindow(!bOpen);
  m_closeButton.EnableWindow(bOpen);
}

void CMeterDialog::OnCalibrate() { m_reading.OnCalibrate(); }

LRESULT CMeterDialog::OnPortFault(WPARAM, LPARAM) {
  OnClosePort();
  return AfxMessageBox("串口通讯出错", MB_ICONINFORMATION, 0);
}

LRESULT CMeterDialog::OnPortByte(WPARAM wParam, LPARAM) {
  m_receiver.OnByte(static_cast<std::uint8_t>(wParam & 0xFF));
  return 0;
}

HBRUSH CMeterDialog::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  HBRUSH brush = CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
  if (pWnd != NULL && pWnd->GetDlgCtrlID() == IDC_READING) pDC->SetTextColor(kReadingTextColour);
  return brush;
}

void CMeterDialog::OnFrameAccepted(const FrameBuffer& frame) { m_reading.ProcessFrame(frame); }

void CMeterDialog::OnChecksumMismatch() { AfxMessageBox("Crc err!", MB_OK); }

void CMeterDialog::ShowReading(const char* text) { m_readingBox.SetWindowText(text); }

void CMeterDialog::ShowRange(const char* text) { m_rangeBox.SetWindowText(text); }
