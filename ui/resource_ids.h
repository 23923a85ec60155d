// Identifiers shared by the resource script (res/tavrin.rc) and the C++ code.
// Plain numbers only: windres's preprocessor has to read this file too.
#ifndef TAVRIN_UI_RESOURCE_IDS_H
#define TAVRIN_UI_RESOURCE_IDS_H

// Dialog templates and strings.
#define IDD_ABOUT 100
#define IDS_ABOUT_ITEM 101
#define IDD_METER 102
#define IDS_SOCKETS_FAILED 103

// Images.
#define IDI_APP 128
#define IDB_BOARD 139

// Controls of IDD_METER.
#define IDC_PORT_LIST 1000
#define IDC_OPEN_PORT 1001
#define IDC_CLOSE_PORT 1002
#define IDC_READING 1003
#define IDC_CALIBRATE 1004
#define IDC_RANGE 1005

// The about item appended to the meter window's system menu; system commands
// keep their low four bits free, so the number is a multiple of 16.
#define IDM_ABOUT 0x0010

// Static controls that are never addressed share this identifier.
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

#endif
