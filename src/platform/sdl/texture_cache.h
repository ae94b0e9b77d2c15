#pragma once

#include <SDL.h>

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

namespace pondra {

// Textures by key, least recently used dropped first once the cache holds more than its budget
// of pixels. Pictures and texts are made once at the size they are drawn at and reused.
class TextureCache {
 public:
  explicit TextureCache(std::size_t budgetBytes) : budget_(budgetBytes) {}
  ~TextureCache() { Clear(); }
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  struct Entry {
    SDL_Texture* texture = nullptr;  // null: making it failed (remembered, not retried each frame)
    int width = 0;
    int height = 0;
  };
  // nullptr when the key is not cached.
  const Entry* Find(const std::string& key);
  const Entry& Insert(const std::string& key, SDL_Texture* texture, int width, int height);
  void Clear();
  std::size_t Bytes() const { return bytes_; }
  std::size_t Count() const { return map_.size(); }

 private:
  struct Slot {
    Entry entry;
    std::list<std::string>::iterator order;
  };
  void Evict();

  std::size_t budget_;
  std::size_t bytes_ = 0;
  std::list<std::string> order_;  // most recent first
  std::unordered_map<std::string, Slot> map_;
};

}  // namespace pondra
