#include "platform/core/key_value_store.h"

#include "platform/core/atomic_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/bounded_json.h"
#include "platform/core/log.h"

namespace pondra {

using nlohmann::json;

// Parsing gives back the original value; written as a plain string, the list [1,2] would return to
// the file in quotes.
void to_json(json& out, const KeyValueStore::OtherJson& value) { out = json::parse(value.text); }

KeyValueStore::KeyValueStore(std::filesystem::path file) : file_(std::move(file)) { Load(); }

void KeyValueStore::Load() {
  std::error_code ec;
  if (!std::filesystem::exists(file_, ec)) return;
  // The file holds the login tokens: the user's alone, also when an older game wrote it.
  if (std::string why; !RestrictToOwner(file_, &why))
    LogWarning("settings file " + file_.string() + " cannot be made readable by its owner only (" + why + ")");
  std::ifstream in(file_, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  if (!in) return KeepDamagedCopy(std::string("cannot be read: ") + std::strerror(errno));
  try {
    auto doc = ParseBoundedJson(buffer.str());
    if (!doc.is_object()) throw std::runtime_error("top level is not an object");
    for (auto& [key, value] : doc.items()) {
      if (value.is_string()) {
        values_[key] = value.get<std::string>();
        continue;
      }
      bool integer = value.is_number_integer() && !(value.is_number_unsigned() && value.get<std::uint64_t>() > INT64_MAX);
      if (integer)
        values_[key] = value.get<std::int64_t>();
      else
        values_[key] = OtherJson{value.dump()};
      if (value.is_number_integer() && (!integer || value.get<std::int64_t>() < INT_MIN || value.get<std::int64_t>() > INT_MAX))
        LogWarning("settings file " + file_.string() + ": '" + key + "' holds " + value.dump() +
                   ", beyond the range of an int; the game uses its default and keeps the stored value");
    }
  } catch (const JsonTooDeep& e) {
    KeepDamagedCopy("is damaged (line " + std::to_string(e.line) + ": " + e.what() + ")");
  } catch (const std::exception& e) {
    KeepDamagedCopy(std::string("is damaged (") + e.what() + ")");
  }
}

// Moves the file aside under the first free name, so no earlier damaged copy is replaced.
void KeyValueStore::KeepDamagedCopy(const std::string& reason) {
  values_.clear();
  std::string why;
  const auto damaged = KeepDamagedFileAside(file_, &why);
  if (damaged.empty())
    LogError("settings file " + file_.string() + " " + reason + "; using defaults, and the damaged file cannot be moved aside (" +
             why + ")");
  else
    LogWarning("settings file " + file_.string() + " " + reason + "; using defaults, the damaged copy is kept as " +
               damaged.string());
}

int KeyValueStore::GetInt(const std::string& key, int fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (auto* v = std::get_if<std::int64_t>(&it->second); v && *v >= INT_MIN && *v <= INT_MAX) return static_cast<int>(*v);
  return fallback;
}

std::string KeyValueStore::GetString(const std::string& key, const std::string& fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (auto* v = std::get_if<std::string>(&it->second)) return *v;
  return fallback;
}

void KeyValueStore::Set(const std::string& key, Value value) {
  auto it = values_.find(key);
  // Setting an equal value is no change and causes no write. The comparison includes the type, so
  // the int 1 and the string "1" differ.
  if (it != values_.end() && it->second == value) return;
  values_[key] = std::move(value);
  ++changes_;
}

void KeyValueStore::SetInt(const std::string& key, int value) { Set(key, std::int64_t{value}); }

void KeyValueStore::SetString(const std::string& key, const std::string& value) { Set(key, value); }

void KeyValueStore::DeleteKey(const std::string& key) {
  if (values_.erase(key)) ++changes_;
}

bool KeyValueStore::Save() {
  triedAt_ = changes_;
  if (!Dirty() || file_.empty()) {
    savedAt_ = changes_;
    return true;
  }
  json doc = json::object();
  for (auto& [key, value] : values_) std::visit([&, &k = key](auto& v) { doc[k] = v; }, value);
  // Text that is not UTF-8 is written with replacement characters rather than not at all.
  std::string text = doc.dump(2, ' ', false, json::error_handler_t::replace);
  if (std::string why; !WriteFileAtomically(file_, text, &why, FileAccess::OwnerOnly)) {
    LogError("cannot write settings file " + file_.string() + " (" + why +
             "); the changes are kept in memory and written at the next change");
    lastWriteFailed_ = true;
    return false;
  }
  if (lastWriteFailed_) LogInfo("settings file " + file_.string() + " written again");
  lastWriteFailed_ = false;
  savedAt_ = changes_;
  return true;
}

}  // namespace pondra
