// The notifications a serial link sends to its owner window. Each carries the
// 1-based port number as lParam; wParam is 0 unless stated.
#pragma once

#include <windows.h>

constexpr UINT WM_LINK_BREAK = WM_USER + 0x01;   // the port's mask holds EV_BREAK
constexpr UINT WM_LINK_CTS = WM_USER + 0x02;     // the mask holds EV_CTS
constexpr UINT WM_LINK_ERR = WM_USER + 0x04;     // the mask holds EV_ERR
constexpr UINT WM_LINK_RING = WM_USER + 0x05;    // the mask holds EV_RING
constexpr UINT WM_LINK_BYTE = WM_USER + 0x07;    // wParam: one received byte, 0-255
constexpr UINT WM_LINK_RXFLAG = WM_USER + 0x08;  // the mask holds EV_RXFLAG
constexpr UINT WM_LINK_TXDONE = WM_USER + 0x09;  // a transmission has ended
constexpr UINT WM_LINK_FAULT = WM_USER + 0x16;   // wParam: the system error code
