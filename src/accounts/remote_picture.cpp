/*
 * Fetches a player's picture and shows it in a node. LoadPlayerPicture sends the request and
 * returns; its callback later runs PictureRefusal over the body, which reads only the PNG's
 * leading bytes, before the platform is given the picture. The node's image is set last, so a
 * failure on the way leaves it as it was.
 */
#include "accounts/remote_picture.h"

#include <cstdint>

#include "accounts/score_manager.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/net/rest_client.h"

namespace pondra {

namespace {
// A PNG starts with its signature, then the IHDR chunk: length (13), "IHDR", width, height.
constexpr std::size_t kIhdrEnd = 8 + 4 + 4 + 8;

// The caller ensures that four bytes exist from `at`. The unsigned cast stops bytes from 0x80 up
// sign-extending over the higher ones; 00 00 01 00 gives 256.
std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}
}  // namespace

std::string PictureRefusal(const std::string& bytes) {
  if (!LooksLikePng(bytes)) return "not a PNG";
  if (bytes.size() > kMaxPictureBytes)
    return std::to_string(bytes.size()) + " bytes, more than " + std::to_string(kMaxPictureBytes);
  // Offset 12 lies past the 8-byte signature and the 4-byte chunk length. The size test also keeps
  // the reads at 16 and 20 within the 24 bytes of kIhdrEnd.
  if (bytes.size() < kIhdrEnd || bytes.compare(12, 4, "IHDR") != 0) return "a PNG without its header";
  const std::uint32_t width = BigEndian32(bytes, 16);
  const std::uint32_t height = BigEndian32(bytes, 20);
  const auto side = static_cast<std::uint32_t>(kMaxPictureSide);
  if (width == 0 || height == 0 || width > side || height > side)
    return std::to_string(width) + " x " + std::to_string(height) + " pixels, not within " + std::to_string(side) + " x " +
           std::to_string(side);
  return "";
}

void LoadPlayerPicture(World& world, const std::string& userId, Node* slot) {
  if (!slot) return;
  auto* score = ScoreManager::instace();
  net::RestClient* server = score ? score->Records() : nullptr;
  if (!server || userId.empty()) {
    if (userId.empty()) LogWarning("no picture to ask for: the player has no id");
    LogError(slot->Name());
    return;
  }
  constexpr int kSize = 128;
  LogInfo("URL " + server->BaseUrl() + "/" + userId + "/picture" + "?g" + "&width=" + std::to_string(kSize) +
          "&height=" + std::to_string(kSize));
  // The node may be destroyed before the answer comes, so the callback holds a reference it can
  // test, not the raw pointer.
  server->Picture(userId, kSize, kSize, [&world, userId, target = slot->AsRef()](net::HttpResult answer) {
    Node* node = target.Get();
    if (!node) return;
    const std::string name = "player:" + userId;
    if (answer.Ok()) {
      if (const std::string refused = PictureRefusal(answer.body); !refused.empty()) {
        LogWarning("the picture of " + userId + " is refused: " + refused);
        answer.error = refused;
      }
    }
    if (!answer.Ok() || !world.Platform().AddPicture(name, answer.body)) {
      LogError(node->Name());
      return;
    }
    if (!node->image) node->image.emplace();
    node->image->picture = name;
  });
}

}  // namespace pondra
