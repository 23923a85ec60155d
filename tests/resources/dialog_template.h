// Dialog templates as the dialog manager reads them: the classic layout
// (DLGTEMPLATE) and the extended one (DLGTEMPLATEEX, signature 0xFFFF).
#ifndef TAVRIN_TESTS_RESOURCES_DIALOG_TEMPLATE_H
#define TAVRIN_TESTS_RESOURCES_DIALOG_TEMPLATE_H

#include <cstdint>
#include <string>
#include <vector>

#include "resource_reader.h"

struct DialogItem {
  std::int32_t id = 0;  // a classic template's 16-bit -1 reads as -1 too
  NameOrOrdinal window_class;
  NameOrOrdinal title;
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::uint32_t style = 0;
  std::uint32_t ex_style = 0;
  std::uint32_t help_id = 0;       // extended templates only
  std::uint16_t creation_size = 0;  // bytes of creation data after the item
};

struct DialogTemplate {
  bool extended = false;
  std::uint32_t help_id = 0;
  std::uint32_t style = 0;
  std::uint32_t ex_style = 0;
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;
  NameOrOrdinal menu;
  NameOrOrdinal window_class;
  std::wstring title;
  // Present with DS_SETFONT; weight, italic and charset in extended templates only.
  std::uint16_t point_size = 0;
  std::uint16_t weight = 0;
  std::uint8_t italic = 0;
  std::uint8_t charset = 0;
  std::wstring typeface;
  std::vector<DialogItem> items;
  bool truncated = false;
};

DialogTemplate ParseDialogTemplate(ResourceBytes bytes);

// One line per control, so that a table comparison names every difference.
std::string Describe(const DialogItem& item);

#endif
