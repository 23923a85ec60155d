/*
 * Finds and runs the handler for a message. HandleMessage starts at the map the virtual
 * GetMessageMap returns, and the search moves from each class's table to its base's until an entry
 * matches or the root's empty table is passed.
 */
#include "framework/message_map.h"

namespace framework {
namespace {

bool Binds(const MessageMapEntry& entry, UINT message, WPARAM wParam) {
  if (message < entry.firstMessage || message > entry.lastMessage) return false;
  // WM_COMMAND must also match in both halves of wParam: 0x00000005 fits only an entry with
  // notifyCode 0 and controlId 5.
  if (message != WM_COMMAND) return true;
  return HIWORD(wParam) == entry.notifyCode && LOWORD(wParam) == entry.controlId;
}

}  // namespace

const MessageMapEntry* FindMessageEntry(const MessageMap* map, UINT message, WPARAM wParam) {
  for (; map != nullptr; map = map->base != nullptr ? map->base() : nullptr) {
    for (const MessageMapEntry* entry = map->entries; entry->handler != nullptr; ++entry) {
      // The first match wins, so a derived class's entry hides its base's.
      if (Binds(*entry, message, wParam)) return entry;
    }
  }
  return nullptr;
}

}  // namespace framework

BOOL CCmdTarget::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  const framework::MessageMapEntry* entry =
      framework::FindMessageEntry(GetMessageMap(), message, wParam);
  if (entry == nullptr) return FALSE;
  *pResult = entry->handler(*this, message, wParam, lParam);
  return TRUE;
}

const framework::MessageMap* CCmdTarget::GetThisMessageMap() {
  static const framework::MessageMapEntry entries[] = {{0, 0, 0, 0, nullptr}};
  static const framework::MessageMap map = {nullptr, entries};
  return &map;
}

const framework::MessageMap* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }
