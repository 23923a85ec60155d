/*
 * Decodes a binary dialog template in one forward pass through a ResourceReader. The first two
 * words decide between the classic and extended layouts, and that choice then governs the header,
 * the font block and each control. Fields must be read in exactly the stored order, since every
 * read moves the position for the next. Running past the end stops the control loop and is
 * reported in truncated.
 */
#include "dialog_template.h"

#include <windows.h>

#include <cstdio>

namespace {

constexpr std::uint16_t kExtendedSignature = 0xFFFF;

DialogItem ReadItem(ResourceReader& reader, bool extended) {
  // Each control starts on a 4-byte boundary, while the strings and creation data before it can
  // end off one.
  reader.AlignTo4();
  DialogItem item;
  if (extended) {
    item.help_id = reader.Dword();
    item.ex_style = reader.Dword();
    item.style = reader.Dword();
  } else {
    // The classic layout stores style before extended style, the reverse of the extended one.
    item.style = reader.Dword();
    item.ex_style = reader.Dword();
  }
  item.x = reader.Short();
  item.y = reader.Short();
  item.cx = reader.Short();
  item.cy = reader.Short();
  item.id = extended ? static_cast<std::int32_t>(reader.Dword()) : reader.Short();
  item.window_class = reader.NameOrOrdinalField();
  item.title = reader.NameOrOrdinalField();
  item.creation_size = reader.Word();
  reader.Skip(item.creation_size);
  return item;
}

}  // namespace

DialogTemplate ParseDialogTemplate(ResourceBytes bytes) {
  ResourceReader reader(bytes);
  DialogTemplate dialog;
  std::uint16_t version = reader.Word();
  std::uint16_t signature = reader.Word();
  dialog.extended = version == 1 && signature == kExtendedSignature;
  if (dialog.extended) {
    dialog.help_id = reader.Dword();
    dialog.ex_style = reader.Dword();
    dialog.style = reader.Dword();
  } else {
    // A classic template has no version or signature, so the two words are the halves of its
    // style, low half first: 0x00C0 and 0x80C8 give 0x80C800C0. The cast keeps the shift out of
    // signed int.
    dialog.style = static_cast<std::uint32_t>(signature) << 16 | version;
    dialog.ex_style = reader.Dword();
  }
  std::uint16_t item_count = reader.Word();
  dialog.x = reader.Short();
  dialog.y = reader.Short();
  dialog.cx = reader.Short();
  dialog.cy = reader.Short();
  dialog.menu = reader.NameOrOrdinalField();
  dialog.window_class = reader.NameOrOrdinalField();
  dialog.title = reader.String();
  // The font block exists only with this style bit. Reading it without the bit would consume the
  // start of the first control.
  if (dialog.style & DS_SETFONT) {
    dialog.point_size = reader.Word();
    if (dialog.extended) {
      dialog.weight = reader.Word();
      dialog.italic = reader.Byte();
      dialog.charset = reader.Byte();
    }
    dialog.typeface = reader.String();
  }
  // The control being read when the data runs out is still added, so the last item may be
  // incomplete when truncated is set.
  for (std::uint16_t index = 0; index < item_count && !reader.Overrun(); ++index) {
    dialog.items.push_back(ReadItem(reader, dialog.extended));
  }
  dialog.truncated = reader.Overrun();
  return dialog;
}

std::string Describe(const DialogItem& item) {
  char numbers[160];
  std::snprintf(numbers, sizeof numbers,
                " at %d,%d size %dx%d style 0x%08lX exstyle 0x%08lX help %lu creation %u",
                item.x, item.y, item.cx, item.cy, static_cast<unsigned long>(item.style),
                static_cast<unsigned long>(item.ex_style), static_cast<unsigned long>(item.help_id),
                static_cast<unsigned>(item.creation_size));
  return "id " + std::to_string(item.id) + " class " + Describe(item.window_class) + " text " +
         Describe(item.title) + numbers;
}
