/*
 * Shows message boxes: the overload for string ids loads its text and passes it to the other,
 * which converts it to UTF-16.
 */
#include "framework/message_box.h"

#include <string>

#include "framework/app.h"
#include "framework/narrow_text.h"
#include "framework/string.h"

int AfxMessageBox(LPCSTR lpszText, UINT nType, UINT) {
  const std::wstring text = framework::WideFromNarrow(lpszText != NULL ? lpszText : "");
  const std::wstring caption = framework::ApplicationTitle();
  return MessageBoxW(framework::DefaultOwner(), text.c_str(), caption.c_str(), nType);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
  CString prompt;
  // When the string cannot be loaded, prompt is empty and the box still opens.
  prompt.LoadString(nIDPrompt);
  return AfxMessageBox(prompt, nType, nIDHelp);
}
