// Message maps: a table per class, built with a few macros, that binds one
// window message, control notification or private message to one handler.
// A message the class's own table does not bind is looked up in its base
// class's table, and so on up to CCmdTarget.
//
//   class CMyDialog : public CDialog {
//     ...
//     DECLARE_MESSAGE_MAP()
//   };
//
//   BEGIN_MESSAGE_MAP(CMyDialog, CDialog)
//     ON_WM_PAINT()
//     ON_BN_CLICKED(IDC_START, &CMyDialog::OnStart)
//     ON_MESSAGE(WM_MY_NOTIFY, &CMyDialog::OnMyNotify)
//   END_MESSAGE_MAP()
//
// Handler signatures, by macro:
//   ON_WM_SYSCOMMAND()      void OnSysCommand(UINT nID, LPARAM lParam)
//   ON_WM_PAINT()           void OnPaint()
//   ON_WM_QUERYDRAGICON()   HCURSOR OnQueryDragIcon()
//   ON_WM_CTLCOLOR()        HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
//                           (every WM_CTLCOLOR* message; nCtlColor is CTLCOLOR_*)
//   ON_COMMAND(id, fn)      void fn()   WM_COMMAND with code 0 from id (menus, buttons)
//   ON_BN_CLICKED(id, fn)   void fn()   WM_COMMAND BN_CLICKED from control id
//   ON_MESSAGE(msg, fn)     LRESULT fn(WPARAM wParam, LPARAM lParam); its result
//                           is the result of the message (also of a SendMessage
//                           from another thread)
#pragma once

#include <windows.h>

class CCmdTarget;
class CDC;
class CWnd;

namespace framework {

// Runs one handler for a message bound to it and gives the message's result.
using MessageHandler = LRESULT (*)(CCmdTarget& target, UINT message, WPARAM wParam,
                                   LPARAM lParam);

struct MessageMapEntry {
  UINT firstMessage;
  UINT lastMessage;
  UINT notifyCode;  // WM_COMMAND only
  UINT controlId;   // WM_COMMAND only
  MessageHandler handler;  // null ends the table
};

struct MessageMap {
  const MessageMap* (*base)();  // null for the root
  const MessageMapEntry* entries;
};

// The entry of map or of its bases that binds the message, or null.
const MessageMapEntry* FindMessageEntry(const MessageMap* map, UINT message, WPARAM wParam);

// Handler adapters, one per handler signature. T is the class whose map holds
// the entry; Handler may be a member of T or of one of its bases.
template <class T, auto Handler>
LRESULT InvokeCommand(CCmdTarget& target, UINT, WPARAM, LPARAM) {
  (static_cast<T&>(target).*Handler)();
  return 0;
}

template <class T, auto Handler>
LRESULT InvokeMessage(CCmdTarget& target, UINT, WPARAM wParam, LPARAM lParam) {
  return (static_cast<T&>(target).*Handler)(wParam, lParam);
}

template <class T, auto Handler>
LRESULT InvokeSysCommand(CCmdTarget& target, UINT, WPARAM wParam, LPARAM lParam) {
  (static_cast<T&>(target).*Handler)(static_cast<UINT>(wParam), lParam);
  return 0;
}

template <class T, auto Handler>
LRESULT InvokeQueryDragIcon(CCmdTarget& target, UINT, WPARAM, LPARAM) {
  HCURSOR cursor = (static_cast<T&>(target).*Handler)();
  return reinterpret_cast<LRESULT>(cursor);
}

// Calls handler with wrappers for the device context and the control of a
// WM_CTLCOLOR* message; defined in wnd.cpp, where the wrappers are known.
LRESULT InvokeCtlColor(CCmdTarget& target, UINT message, WPARAM wParam, LPARAM lParam,
                       HBRUSH (*handler)(CCmdTarget& target, CDC* pDC, CWnd* pWnd,
                                         UINT nCtlColor));

template <class T, auto Handler>
HBRUSH CallCtlColor(CCmdTarget& target, CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  return (static_cast<T&>(target).*Handler)(pDC, pWnd, nCtlColor);
}

template <class T, auto Handler>
LRESULT InvokeCtlColorMessage(CCmdTarget& target, UINT message, WPARAM wParam, LPARAM lParam) {
  return InvokeCtlColor(target, message, wParam, lParam, &CallCtlColor<T, Handler>);
}

}  // namespace framework

// The root of every message map: binds nothing.
class CCmdTarget {
public:
  CCmdTarget() = default;
  virtual ~CCmdTarget() = default;

  CCmdTarget(const CCmdTarget&) = delete;
  CCmdTarget& operator=(const CCmdTarget&) = delete;

  // Runs the handler that this object's message map binds to the message;
  // FALSE when it binds none.
  BOOL HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

protected:
  static const framework::MessageMap* GetThisMessageMap();
  virtual const framework::MessageMap* GetMessageMap() const;
};

#define DECLARE_MESSAGE_MAP()                                   \
 protected:                                                     \
  static const ::framework::MessageMap* GetThisMessageMap();    \
  const ::framework::MessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                     \
  const ::framework::MessageMap* theClass::GetMessageMap() const {                 \
    return GetThisMessageMap();                                                    \
  }                                                                                \
  const ::framework::MessageMap* theClass::GetThisMessageMap() {                   \
    using ThisClass [[maybe_unused]] = theClass;                                   \
    using TheBaseClass = baseClass;                                                \
    static const ::framework::MessageMapEntry entries[] = {

#define END_MESSAGE_MAP()                                                          \
      {0, 0, 0, 0, nullptr}};                                                      \
    static const ::framework::MessageMap map = {&TheBaseClass::GetThisMessageMap, entries}; \
    return &map;                                                                   \
  }

#define ON_MESSAGE(message, memberFxn) \
  {(message), (message), 0, 0, &::framework::InvokeMessage<ThisClass, memberFxn>},

#define ON_COMMAND(id, memberFxn) \
  {WM_COMMAND, WM_COMMAND, 0, (id), &::framework::InvokeCommand<ThisClass, memberFxn>},

#define ON_BN_CLICKED(id, memberFxn) \
  {WM_COMMAND, WM_COMMAND, BN_CLICKED, (id), &::framework::InvokeCommand<ThisClass, memberFxn>},

#define ON_WM_SYSCOMMAND()                 \
  {WM_SYSCOMMAND, WM_SYSCOMMAND, 0, 0,     \
   &::framework::InvokeSysCommand<ThisClass, &ThisClass::OnSysCommand>},

#define ON_WM_PAINT() \
  {WM_PAINT, WM_PAINT, 0, 0, &::framework::InvokeCommand<ThisClass, &ThisClass::OnPaint>},

#define ON_WM_QUERYDRAGICON()                  \
  {WM_QUERYDRAGICON, WM_QUERYDRAGICON, 0, 0,   \
   &::framework::InvokeQueryDragIcon<ThisClass, &ThisClass::OnQueryDragIcon>},

#define ON_WM_CTLCOLOR()                       \
  {WM_CTLCOLORMSGBOX, WM_CTLCOLORSTATIC, 0, 0, \
   &::framework::InvokeCtlColorMessage<ThisClass, &ThisClass::OnCtlColor>},
