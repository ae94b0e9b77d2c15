#pragma once

#include <cmath>
#include <cstdint>
#include <string>

namespace pondra {

struct Vec2 {
  float x = 0;
  float y = 0;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

// Positions are in canvas/board units: x grows to the right, y grows upward, z is unused by the UI.
struct Vec3 {
  float x = 0;
  float y = 0;
  float z = 0;
  friend bool operator==(const Vec3&, const Vec3&) = default;
  Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
};

inline Vec3 Lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }

struct Color {
  std::uint8_t r = 255;
  std::uint8_t g = 255;
  std::uint8_t b = 255;
  std::uint8_t a = 255;
  friend bool operator==(const Color&, const Color&) = default;
  static Color White() { return {}; }
  // "#RRGGBB" or "#RRGGBBAA"; anything else yields white and false.
  static bool Parse(const std::string& text, Color& out);
  std::string ToHex() const;
};

}  // namespace pondra
