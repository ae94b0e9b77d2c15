#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <variant>

namespace pondra {

// The player's own settings: strings and ints by key, kept in one JSON file of the data folder.
// Writes replace the file atomically (write a temporary file, flush, rename); the file holds the
// login tokens, so it is readable and writable by its owner only (0600). A damaged file is
// kept beside it as "<name>.damaged" (then "<name>.damaged.2", ".3"...) and reads as defaults,
// with a warning. Values the game does not read as strings or ints (floats, booleans, lists, big
// integers) are kept as they are and written back, so nothing in the file is lost at a save.
class KeyValueStore {
 public:
  // A stored value that is neither a string nor a 64-bit integer, kept as its JSON text.
  struct OtherJson {
    std::string text;
    bool operator==(const OtherJson&) const = default;
  };
  using Value = std::variant<std::int64_t, std::string, OtherJson>;

  KeyValueStore() = default;  // in memory only
  explicit KeyValueStore(std::filesystem::path file);

  // The stored int, or `fallback` when the key is absent, not an integer, or beyond an int's
  // range (such a value was refused with a warning when the file was read, and is kept).
  int GetInt(const std::string& key, int fallback = 0) const;
  std::string GetString(const std::string& key, const std::string& fallback = "") const;
  bool HasKey(const std::string& key) const { return values_.count(key) > 0; }
  void SetInt(const std::string& key, int value);
  void SetString(const std::string& key, const std::string& value);
  void DeleteKey(const std::string& key);

  // Writes now if anything is unsaved; false when the file cannot be written (logged, and the
  // changes stay unsaved). Saving an in-memory store always succeeds.
  bool Save();
  // Unsaved changes exist.
  bool Dirty() const { return changes_ != savedAt_; }
  // Something changed since the last write attempt: the world saves at the end of such a frame,
  // so a file that cannot be written is tried again at the next change, not at every frame.
  bool ChangedSinceLastAttempt() const { return changes_ != triedAt_; }

  const std::map<std::string, Value>& All() const { return values_; }
  const std::filesystem::path& File() const { return file_; }

 private:
  void Load();
  void KeepDamagedCopy(const std::string& reason);
  void Set(const std::string& key, Value value);

  std::filesystem::path file_;
  std::map<std::string, Value> values_;
  std::uint64_t changes_ = 0;  // counts changes; compared with the count at the last write
  std::uint64_t savedAt_ = 0;
  std::uint64_t triedAt_ = 0;
  bool lastWriteFailed_ = false;
};

// Lets a store value go straight into a JSON document (the file, the console's state).
void to_json(nlohmann::json& out, const KeyValueStore::OtherJson& value);

}  // namespace pondra
