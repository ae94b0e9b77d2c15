#include "extras/truth_and_dare.h"

#include <nlohmann/json.hpp>

#include "platform/core/component_settings.h"
#include "platform/core/log.h"
#include "platform/core/node.h"
#include "platform/core/utf8.h"

namespace pondra {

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
    if (count < 0 || count >= static_cast<int>(Notification.size())) count = 0;
    const std::string text = Notification[static_cast<std::size_t>(count)];
    for (std::size_t i = 0; i < text.size();) {
      std::size_t n = std::max<std::size_t>(1, Utf8CharacterBytes(text, i));  // a character is never typed in halves
      if (Node* label = NotiText.Get(); label && label->text) label->text->text += text.substr(i, n);
      i += n;
      co_await WaitForSeconds(kCharacterSeconds);
    }
    co_await WaitForSeconds(kHoldSeconds);
    ++count;
    if (count == static_cast<int>(Notification.size())) count = 0;
    if (Node* label = NotiText.Get(); label && label->text) label->text->text.clear();
  }
}

}  // namespace pondra
