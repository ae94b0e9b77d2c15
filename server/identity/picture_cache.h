#pragma once
// Drawn profile pictures by id and size, least recently used dropped first once the bytes held
// pass the cap. Thread-safe.
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace pondra::server {

class PictureCache {
 public:
  using Png = std::shared_ptr<const std::string>;

  explicit PictureCache(std::size_t max_bytes) : max_bytes_(max_bytes) {}

  static std::string Key(const std::string& id, int width, int height);
  Png Find(const std::string& key);  // null when not held
  void Insert(const std::string& key, Png png);
  std::size_t Bytes() const;

 private:
  std::size_t max_bytes_;
  mutable std::mutex mutex_;
  std::list<std::pair<std::string, Png>> by_use_;  // most recently used first
  std::unordered_map<std::string, std::list<std::pair<std::string, Png>>::iterator> index_;
  std::size_t bytes_ = 0;
};

}  // namespace pondra::server
