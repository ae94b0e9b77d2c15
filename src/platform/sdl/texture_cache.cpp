/*
 * Keeps textures within a byte budget, using a map for lookup and a list of keys in order of use.
 * Each map slot stores its key's place in the list, so the two and the byte count must change
 * together. Find and Insert put a key at the front, and Insert then evicts from the back.
 */
#include "platform/sdl/texture_cache.h"

namespace pondra {

namespace {
std::size_t SizeOf(int w, int h) { return static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4; }
}  // namespace

const TextureCache::Entry* TextureCache::Find(const std::string& key) {
  auto it = map_.find(key);
  if (it == map_.end()) return nullptr;
  // Splicing moves the list node without copying it, so the iterator kept in the slot stays valid.
  order_.splice(order_.begin(), order_, it->second.order);
  return &it->second.entry;
}

const TextureCache::Entry& TextureCache::Insert(const std::string& key, SDL_Texture* texture, int width, int height) {
  if (auto it = map_.find(key); it != map_.end()) {
    if (it->second.entry.texture) SDL_DestroyTexture(it->second.entry.texture);
    bytes_ -= SizeOf(it->second.entry.width, it->second.entry.height);
    order_.erase(it->second.order);
    map_.erase(it);
  }
  order_.push_front(key);
  Slot& slot = map_[key];
  slot.entry = {texture, width, height};
  slot.order = order_.begin();
  bytes_ += SizeOf(width, height);
  Evict();
  return map_[key].entry;
}

void TextureCache::Evict() {
  // The newest entry always stays, even when it alone is over the budget.
  while (bytes_ > budget_ && order_.size() > 1) {
    auto it = map_.find(order_.back());
    if (it->second.entry.texture) SDL_DestroyTexture(it->second.entry.texture);
    bytes_ -= SizeOf(it->second.entry.width, it->second.entry.height);
    map_.erase(it);
    order_.pop_back();
  }
}

void TextureCache::Clear() {
  for (auto& [key, slot] : map_)
    if (slot.entry.texture) SDL_DestroyTexture(slot.entry.texture);
  map_.clear();
  order_.clear();
  bytes_ = 0;
}

}  // namespace pondra
