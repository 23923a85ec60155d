// CMeterDialog: the meter window. It opens the chosen COM port, feeds the bytes
// its serial link reports through the frame receiver and the reading
// interpretation, and shows the reading and the range.
#pragma once

#include "framework/controls.h"
#include "framework/dialog.h"
#include "framework/gdi.h"
#include "protocol/frame_receiver.h"
#include "protocol/reading.h"
#include "serial/serial_link.h"

class CMeterDialog : public CDialog, private FrameEvents, private ReadingDisplay {
public:
  explicit CMeterDialog(CWnd* pParent = NULL);
  ~CMeterDialog() override;

  // Attributes (for observers such as tests)
  HFONT EnlargedFont() const { return m_enlargedFont; }

protected:
  // Overridables
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  // Message handlers
  void OnSysCommand(UINT nID, LPARAM lParam);
  void OnPaint();
  HCURSOR OnQueryDragIcon();
  void OnOpenPort();
  void OnClosePort();
  void OnCalibrate();
  LRESULT OnPortFault(WPARAM wParam, LPARAM lParam);
  LRESULT OnPortByte(WPARAM wParam, LPARAM lParam);
  HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);

  DECLARE_MESSAGE_MAP()

private:
  // FrameEvents
  void OnFrameAccepted(const FrameBuffer& frame) override;
  void OnChecksumMismatch() override;
  // ReadingDisplay
  void ShowReading(const char* text) override;
  void ShowRange(const char* text) override;

  void AddAboutItemToSystemMenu();
  void CreateEnlargedFont();
  void ShowPortState(BOOL bOpen);

  // The reading box's font at two and a half times its height. Declared
  // first, it goes last, after the serial link.
  LOGFONTA m_enlargedLogFont;
  CFont m_enlargedFont;
  ReadingInterpreter m_reading;
  FrameReceiver m_receiver;
  BOOL m_bPortOpen;
  CSerialLink m_link;
  CEdit m_rangeBox;
  CEdit m_readingBox;
  CComboBox m_portList;
  CButton m_closeButton;
  CButton m_openButton;
  HICON m_hIcon;
};
