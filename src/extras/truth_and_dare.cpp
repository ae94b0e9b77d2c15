/*
 * Types notices into a text label, one after another in an endless loop. Awake finds the label,
 * Start launches the routine, and `count` remembers which notice is on show.
 */
#include "extras/truth_and_dare.h"

#include <nlohmann/json.hpp>

#include "platform/core/component_settings.h"
#include "platform/core/log.h"
#include "platform/core/node.h"

namespace pondra {

namespace {
// Bytes of the UTF-8 character that starts at `lead`, so a character is never typed in halves.
std::size_t CharacterLength(unsigned char lead) {
  // For example, the lead byte 0xC3 of "é" gives 2, so both bytes are typed together.
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}
}  // namespace

void TruthAndDare::Configure(const nlohmann::json& params) {
  ReadSetting(params, "NotiText", textPath_);
  AppendTextSettings(params, "Notification", Notification);
}

void TruthAndDare::Awake() {
  Node* label = textPath_.empty() ? &GetNode() : GetNode().Find(textPath_);
  if (label && label->text)
    NotiText = label->AsRef();
  else
    LogError("notice line: no text label at '" + textPath_ + "'");
}

void TruthAndDare::Start() { StartRoutine(TypeNotices()); }

Routine TruthAndDare::TypeNotices() {
  while (!Notification.empty()) {
    // `count` is public and the list can change during a wait, so the index is checked before each
    // use.
    if (count < 0 || count >= static_cast<int>(Notification.size())) count = 0;
    const std::string text = Notification[static_cast<std::size_t>(count)];
    for (std::size_t i = 0; i < text.size();) {
      // A text cut off in mid-character yields just the bytes that are left.
      std::size_t n = std::min(CharacterLength(static_cast<unsigned char>(text[i])), text.size() - i);
      if (Node* label = NotiText.Get(); label && label->text) label->text->text += text.substr(i, n);
      i += n;
      co_await WaitForSeconds(kCharacterSeconds);
    }
    // An empty notice still waits here, so the loop cannot spin without a pause.
    co_await WaitForSeconds(kHoldSeconds);
    ++count;
    if (count == static_cast<int>(Notification.size())) count = 0;
    if (Node* label = NotiText.Get(); label && label->text) label->text->text.clear();
  }
}

}  // namespace pondra
