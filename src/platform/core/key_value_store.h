#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <variant>

namespace pondra {

// The player's own settings: strings and ints by key, kept in one JSON file of the data folder.
// Writes replace the file atomically (write a temporary file, flush, rename). A damaged file is
// kept beside it as "<name>.damaged" and reads as defaults, with a warning.
class KeyValueStore {
 public:
  KeyValueStore() = default;  // in memory only
  explicit KeyValueStore(std::filesystem::path file);

  int GetInt(const std::string& key, int fallback = 0) const;
  std::string GetString(const std::string& key, const std::string& fallback = "") const;
  bool HasKey(const std::string& key) const { return values_.count(key) > 0; }
  void SetInt(const std::string& key, int value);
  void SetString(const std::string& key, const std::string& value);
  void DeleteKey(const std::string& key);
  // Writes now if anything changed; the world also saves at the end of every frame that changed it.
  bool Save();
  bool Dirty() const { return dirty_; }

  using Value = std::variant<int, std::string>;
  const std::map<std::string, Value>& All() const { return values_; }
  const std::filesystem::path& File() const { return file_; }

 private:
  void Load();

  std::filesystem::path file_;
  std::map<std::string, Value> values_;
  bool dirty_ = false;
};

}  // namespace pondra
