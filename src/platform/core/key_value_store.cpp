#include "platform/core/key_value_store.h"

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unistd.h>

#include "platform/core/log.h"

namespace pondra {

KeyValueStore::KeyValueStore(std::filesystem::path file) : file_(std::move(file)) { Load(); }

void KeyValueStore::Load() {
  std::error_code ec;
  if (!std::filesystem::exists(file_, ec)) return;
  std::ifstream in(file_, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  try {
    auto doc = nlohmann::json::parse(buffer.str());
    if (!doc.is_object()) throw std::runtime_error("top level is not an object");
    for (auto& [key, value] : doc.items()) {
      if (value.is_number_integer())
        values_[key] = value.get<int>();
      else if (value.is_string())
        values_[key] = value.get<std::string>();
      else
        LogWarning("settings file " + file_.string() + ": key '" + key + "' has an unusable value; ignored");
    }
  } catch (const std::exception& e) {
    auto damaged = file_;
    damaged += ".damaged";
    std::filesystem::rename(file_, damaged, ec);
    LogWarning("settings file " + file_.string() + " is damaged (" + e.what() + "); using defaults, the damaged copy is kept as " +
               damaged.string());
    values_.clear();
  }
}

int KeyValueStore::GetInt(const std::string& key, int fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (auto* v = std::get_if<int>(&it->second)) return *v;
  return fallback;
}

std::string KeyValueStore::GetString(const std::string& key, const std::string& fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (auto* v = std::get_if<std::string>(&it->second)) return *v;
  return fallback;
}

void KeyValueStore::SetInt(const std::string& key, int value) {
  auto it = values_.find(key);
  if (it != values_.end() && it->second == Value(value)) return;
  values_[key] = value;
  dirty_ = true;
}

void KeyValueStore::SetString(const std::string& key, const std::string& value) {
  auto it = values_.find(key);
  if (it != values_.end() && it->second == Value(value)) return;
  values_[key] = value;
  dirty_ = true;
}

void KeyValueStore::DeleteKey(const std::string& key) {
  if (values_.erase(key)) dirty_ = true;
}

bool KeyValueStore::Save() {
  if (!dirty_ || file_.empty()) {
    dirty_ = false;
    return true;
  }
  nlohmann::json doc = nlohmann::json::object();
  for (auto& [key, value] : values_) std::visit([&](auto& v) { doc[key] = v; }, value);
  auto temp = file_;
  temp += ".tmp";
  std::string text = doc.dump(2);
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (f) {
    ok = ok && std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
    ok = (std::fclose(f) == 0) && ok;
  }
  std::error_code ec;
  if (ok) std::filesystem::rename(temp, file_, ec);
  if (!ok || ec) {
    LogError("cannot write settings file " + file_.string() + "; will retry on the next change");
    std::filesystem::remove(temp, ec);
    return false;
  }
  dirty_ = false;
  return true;
}

}  // namespace pondra
