#pragma once
// A profile picture drawn from a user id: a mirrored 5 x 5 pattern in a colour taken from the
// id, so every id always gets the same picture. Encoded as a two-colour palette PNG, deflated.
#include <cstdint>
#include <string_view>
#include <vector>

namespace pondra::server {

inline constexpr int kMinAvatarSide = 8;
inline constexpr int kMaxAvatarSide = 512;

// width and height are clamped to [kMinAvatarSide, kMaxAvatarSide].
std::vector<uint8_t> DrawAvatarPng(std::string_view user_id, int width, int height);

}  // namespace pondra::server
