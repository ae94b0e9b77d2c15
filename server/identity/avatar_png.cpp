#include "identity/avatar_png.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>

#include <zlib.h>

namespace pondra::server {
namespace {

uint64_t Fnv1a(std::string_view text) {
  uint64_t h = 1469598103934665603ull;
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

uint64_t Mix(uint64_t x) {  // spreads the bits so similar ids look different
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

uint32_t Crc32(const uint8_t* data, std::size_t size, uint32_t crc = 0) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutChunk(std::vector<uint8_t>& png, const char type[4], const std::vector<uint8_t>& data) {
  PutBE32(png, static_cast<uint32_t>(data.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  PutBE32(png, Crc32(png.data() + start, png.size() - start));
}

std::vector<uint8_t> Deflated(const std::vector<uint8_t>& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
    throw std::bad_alloc();  // the only way compress2 fails with a big enough buffer
  }
  out.resize(size);
  return out;
}

}  // namespace

std::vector<uint8_t> DrawAvatarPng(std::string_view user_id, int width, int height) {
  width = std::clamp(width, kMinAvatarSide, kMaxAvatarSide);
  height = std::clamp(height, kMinAvatarSide, kMaxAvatarSide);
  const uint64_t bits = Mix(Fnv1a(user_id));
  const uint64_t colour_bits = Mix(bits);
  // A saturated foreground from the id on a light background.
  const std::array<uint8_t, 3> fg = {static_cast<uint8_t>(40 + (colour_bits & 0x9F)),
                                     static_cast<uint8_t>(40 + ((colour_bits >> 8) & 0x9F)),
                                     static_cast<uint8_t>(40 + ((colour_bits >> 16) & 0x9F))};
  const std::array<uint8_t, 3> bg = {236, 236, 240};
  auto filled = [&](int cx, int cy) {
    const int mirrored = cx < 3 ? cx : 4 - cx;  // columns 0..2 decide, 3 and 4 mirror them
    return (bits >> (cy * 3 + mirrored)) & 1;
  };
  // One bit per pixel (palette index 1 = foreground); each row starts with filter byte 0.
  // Rows of one grid row are identical: each is drawn once and copied, and the deflated
  // picture is a few hundred bytes.
  const std::size_t row_bytes = (static_cast<std::size_t>(width) + 7) / 8;
  std::vector<uint8_t> raw(static_cast<std::size_t>(height) * (1 + row_bytes), 0);
  int drawn_cy = -2;
  const uint8_t* drawn = nullptr;
  for (int y = 0; y < height; ++y) {
    const int cy = y * 7 / height - 1;  // a one-cell margin around the 5 x 5 grid
    uint8_t* row = raw.data() + static_cast<std::size_t>(y) * (1 + row_bytes);
    if (cy == drawn_cy) {
      std::copy(drawn, drawn + 1 + row_bytes, row);
      continue;
    }
    if (cy >= 0 && cy < 5) {
      for (int x = 0; x < width; ++x) {
        const int cx = x * 7 / width - 1;
        if (cx >= 0 && cx < 5 && filled(cx, cy)) row[1 + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    }
    drawn_cy = cy;
    drawn = row;
  }
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBE32(header, static_cast<uint32_t>(width));
  PutBE32(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {1, 3, 0, 0, 0});  // 1-bit palette, deflate, no filter, no interlace
  PutChunk(png, "IHDR", header);
  PutChunk(png, "PLTE", {bg[0], bg[1], bg[2], fg[0], fg[1], fg[2]});
  PutChunk(png, "IDAT", Deflated(raw));
  PutChunk(png, "IEND", {});
  return png;
}

}  // namespace pondra::server
