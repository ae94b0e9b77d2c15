#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace pondra {

// Reads the setting `key` of a component's template entry into `value`, which keeps what it
// holds (its default) when the entry has no such key. A value of the wrong type is an error of
// the template: it is thrown, naming the key, and the template is not built.
template <class T>
void ReadSetting(const nlohmann::json& params, const char* key, T& value) {
  auto it = params.find(key);
  if (it == params.end()) return;
  try {
    value = it->template get<T>();
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(std::string("setting '") + key + "': " + e.what());
  }
}

// Appends the text entries of the list setting `key` to `out`; entries of other types are
// skipped, and a missing key or a value that is not a list adds nothing.
inline void AppendTextSettings(const nlohmann::json& params, const char* key, std::vector<std::string>& out) {
  if (auto it = params.find(key); it != params.end() && it->is_array())
    for (auto& v : *it)
      if (v.is_string()) out.push_back(v.get<std::string>());
}

}  // namespace pondra
