#pragma once
// A player's picture from the server's picture endpoint, put into an image when it arrives.
#include <cstddef>
#include <string>

namespace pondra {

class Node;
class World;

// The most a downloaded picture may be: its bytes and its width and height in pixels. The
// server draws at most 512 x 512 in a few hundred bytes; anything beyond is not its picture.
inline constexpr std::size_t kMaxPictureBytes = 1024 * 1024;
inline constexpr int kMaxPictureSide = 1024;

// Why `bytes` cannot be a player's picture ("" when they can): not a PNG, larger than the caps
// above, or without a width and height of at least one pixel. Checked before anything decodes it.
std::string PictureRefusal(const std::string& bytes);

// Requests the 128 x 128 picture of `userId` (logged as "URL " + address) and shows it in `slot`
// when it arrives, as the picture "player:" + id; if none arrives, or what arrives is refused,
// the slot keeps its picture and its object name is logged as an error. A slot destroyed
// meanwhile is left alone. An empty id asks for nothing.
void LoadPlayerPicture(World& world, const std::string& userId, Node* slot);

}  // namespace pondra
