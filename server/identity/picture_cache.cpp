#include "identity/picture_cache.h"

namespace pondra::server {

std::string PictureCache::Key(const std::string& id, int width, int height) {
  // The sizes are digits, so the first space always ends them, whatever the id holds.
  return std::to_string(width) + 'x' + std::to_string(height) + ' ' + id;
}

PictureCache::Png PictureCache::Find(const std::string& key) {
  std::lock_guard lock(mutex_);
  const auto it = index_.find(key);
  if (it == index_.end()) return nullptr;
  by_use_.splice(by_use_.begin(), by_use_, it->second);
  return it->second->second;
}

void PictureCache::Insert(const std::string& key, Png png) {
  const std::size_t size = png->size() + key.size();
  if (size > max_bytes_) return;
  std::lock_guard lock(mutex_);
  if (index_.count(key)) return;  // drawn twice at once: the first one stays
  by_use_.emplace_front(key, std::move(png));
  index_[key] = by_use_.begin();
  bytes_ += size;
  while (bytes_ > max_bytes_) {
    const auto& [old_key, old_png] = by_use_.back();
    bytes_ -= old_png->size() + old_key.size();
    index_.erase(old_key);
    by_use_.pop_back();
  }
}

std::size_t PictureCache::Bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

}  // namespace pondra::server
