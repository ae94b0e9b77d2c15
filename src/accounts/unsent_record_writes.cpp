#include "accounts/unsent_record_writes.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/atomic_file.h"
#include "platform/core/bounded_json.h"
#include "platform/core/log.h"

namespace pondra {

UnsentRecordWrites::UnsentRecordWrites(std::filesystem::path file) : file_(std::move(file)) {
  std::error_code ec;
  if (!std::filesystem::exists(file_, ec)) return;
  std::ifstream in(file_, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  try {
    const auto doc = ParseBoundedJson(text.str());
    for (const auto& item : doc.at("writes")) {
      UnsentRecordWrite write{item.at("url").get<std::string>(), item.at("body").get<std::string>(),
                              item.at("token").get<std::string>()};
      writes_.push_back(std::move(write));
    }
    if (!writes_.empty())
      LogInfo(std::to_string(writes_.size()) + " record write(s) of an earlier run not yet answered; sent again");
  } catch (const std::exception& e) {
    writes_.clear();
    std::string why;
    const auto aside = KeepDamagedFileAside(file_, &why);
    LogWarning("unsent record writes " + file_.string() + " are damaged (" + e.what() + "); " +
               (aside.empty() ? "the file cannot be moved aside (" + why + ")" : "kept aside as " + aside.string()));
  }
}

void UnsentRecordWrites::Keep(const UnsentRecordWrite& write) {
  auto same = std::find_if(writes_.begin(), writes_.end(), [&](const UnsentRecordWrite& kept) { return kept.url == write.url; });
  if (same != writes_.end()) {
    if (same->body == write.body && same->token == write.token) return;
    *same = write;
  } else {
    writes_.push_back(write);
  }
  Save();
}

void UnsentRecordWrites::Forget(const UnsentRecordWrite& write) {
  const auto before = writes_.size();
  std::erase_if(writes_, [&](const UnsentRecordWrite& kept) { return kept.url == write.url && kept.body == write.body; });
  if (writes_.size() != before) Save();
}

void UnsentRecordWrites::Save() {
  if (file_.empty()) return;
  std::error_code ec;
  if (writes_.empty()) {
    std::filesystem::remove(file_, ec);
    return;
  }
  nlohmann::json doc = {{"writes", nlohmann::json::array()}};
  for (const auto& w : writes_) doc["writes"].push_back({{"url", w.url}, {"body", w.body}, {"token", w.token}});
  // A name that is not UTF-8 is kept with replacement characters rather than not at all.
  const std::string text = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  if (std::string why; !WriteFileAtomically(file_, text, &why, FileAccess::OwnerOnly))
    LogError("cannot keep the unsent record writes in " + file_.string() + " (" + why +
             "); they are lost if the game closes now");
}

}  // namespace pondra
