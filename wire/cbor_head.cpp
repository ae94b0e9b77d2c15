#include "wire/cbor_head.h"

#include <limits>

namespace pondra::wire {

bool HeadReader::Head(uint8_t& major, uint64_t& arg, bool& shortest) {
  if (pos_ >= data_.size()) return false;
  const uint8_t head = data_[pos_++];
  major = head >> 5;
  const uint8_t info = head & 0x1F;
  if (info < 24) {
    arg = info;
    shortest = true;
    return true;
  }
  if (info > 27) return false;  // reserved (28-30), or indefinite length (31)
  const std::size_t width = std::size_t{1} << (info - 24);
  if (data_.size() - pos_ < width) return false;
  arg = 0;
  for (std::size_t i = 0; i < width; ++i) arg = (arg << 8) | data_[pos_++];
  // The shift would give 16 for a one-byte argument, hence the separate 24. Bytes 19 00 FF decode
  // to 255, under the floor of 256, so the read succeeds with `shortest` false.
  const uint64_t floor = info == 24 ? 24 : (uint64_t{1} << (4 * width));  // 24, 2^8, 2^16, 2^32
  shortest = arg >= floor;
  return true;
}

bool HeadReader::PeekMajor(uint8_t& major) const {
  if (pos_ >= data_.size()) return false;
  major = data_[pos_] >> 5;
  return true;
}

bool HeadReader::Take(uint64_t n, std::span<const uint8_t>& out) {
  // Compared with the bytes left, because pos_ + n could wrap for a 64-bit `n`.
  if (n > data_.size() - pos_) return false;
  out = data_.subspan(pos_, static_cast<std::size_t>(n));
  pos_ += static_cast<std::size_t>(n);
  return true;
}

bool HeadReader::Text(std::string_view& text) {
  uint8_t major = 0;
  uint64_t length = 0;
  std::span<const uint8_t> bytes;
  if (!Head(major, length) || major != cbor_major::kText || !Take(length, bytes)) return false;
  text = {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  return true;
}

bool HeadReader::Int(int64_t& value) {
  uint8_t major = 0;
  uint64_t arg = 0;
  if (!Head(major, arg) || major > cbor_major::kNegative) return false;
  if (arg > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
  // The wire holds -1 - value: argument 499 means -500, and the largest argument let through gives
  // -2^63 without overflow.
  value = major == cbor_major::kUnsigned ? static_cast<int64_t>(arg) : -1 - static_cast<int64_t>(arg);
  return true;
}

bool HeadReader::Skip(int max_depth) {
  uint8_t major = 0;
  uint64_t arg = 0;
  if (!Head(major, arg)) return false;
  std::span<const uint8_t> ignored;
  switch (major) {
    case cbor_major::kBytes:
    case cbor_major::kText: return Take(arg, ignored);
    case cbor_major::kArray:
    case cbor_major::kMap: {
      if (max_depth <= 0) return false;
      if (major == cbor_major::kMap && arg > left()) return false;  // guards the doubling too
      const uint64_t items = major == cbor_major::kMap ? 2 * arg : arg;
      if (items > left()) return false;  // every item takes a byte at least
      for (uint64_t i = 0; i < items; ++i) {
        if (!Skip(max_depth - 1)) return false;
      }
      return true;
    }
    case cbor_major::kTag: return false;
    default: return true;  // integers, simple values and floats: the head was all
  }
}

void PutHead(std::vector<uint8_t>& out, uint8_t major, uint64_t value) {
  const auto m = static_cast<uint8_t>(major << 5);
  if (value < 24) {
    out.push_back(static_cast<uint8_t>(m | value));
    return;
  }
  // 500 under major type 0 needs two bytes and is written 19 01 F4, high byte first.
  const int width = value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : value <= 0xFFFFFFFF ? 4 : 8;
  out.push_back(static_cast<uint8_t>(m | (width == 1 ? 24 : width == 2 ? 25 : width == 4 ? 26 : 27)));
  for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutText(std::vector<uint8_t>& out, std::string_view text) {
  PutHead(out, cbor_major::kText, text.size());
  out.insert(out.end(), text.begin(), text.end());
}

void PutInt(std::vector<uint8_t>& out, int64_t value) {
  if (value >= 0) {
    PutHead(out, cbor_major::kUnsigned, static_cast<uint64_t>(value));
  } else {
    // -1 - value can't overflow, even for the lowest int64_t, where plain negation would.
    PutHead(out, cbor_major::kNegative, static_cast<uint64_t>(-1 - value));
  }
}

}  // namespace pondra::wire
