#pragma once
// CBOR (RFC 8949) item heads, read from untrusted bytes and written: the pieces the server's
// in-place fast paths, the well-formedness guard and the load generator share. Every read
// checks its bounds and says false instead of reading past the end.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace pondra::wire {

namespace cbor_major {
inline constexpr uint8_t kUnsigned = 0;
inline constexpr uint8_t kNegative = 1;
inline constexpr uint8_t kBytes = 2;
inline constexpr uint8_t kText = 3;
inline constexpr uint8_t kArray = 4;
inline constexpr uint8_t kMap = 5;
inline constexpr uint8_t kTag = 6;
inline constexpr uint8_t kSimple = 7;  // false, true, null, floats
}  // namespace cbor_major

class HeadReader {
 public:
  explicit HeadReader(std::span<const uint8_t> data) : data_(data) {}

  std::size_t pos() const { return pos_; }
  bool AtEnd() const { return pos_ == data_.size(); }
  std::size_t left() const { return data_.size() - pos_; }

  // One head: its major type and argument, and whether the argument took the fewest bytes
  // possible. Indefinite lengths and reserved widths fail. For major type 7 the argument is the
  // simple value (20 false, 21 true, 22 null) or the float's bits.
  bool Head(uint8_t& major, uint64_t& arg, bool& shortest);
  bool Head(uint8_t& major, uint64_t& arg) {
    bool shortest = false;
    return Head(major, arg, shortest);
  }
  // The major type of the next item, without reading it.
  bool PeekMajor(uint8_t& major) const;
  // The next `n` bytes.
  bool Take(uint64_t n, std::span<const uint8_t>& out);
  // A text string, read in place (not checked for UTF-8).
  bool Text(std::string_view& text);
  // An unsigned or negative integer that fits in 64 signed bits.
  bool Int(int64_t& value);
  // Skips one whole item, nested at most `max_depth` arrays and maps deep.
  bool Skip(int max_depth);

 private:
  std::span<const uint8_t> data_;
  std::size_t pos_ = 0;
};

// A head in its shortest form.
void PutHead(std::vector<uint8_t>& out, uint8_t major, uint64_t value);
void PutText(std::vector<uint8_t>& out, std::string_view text);
void PutInt(std::vector<uint8_t>& out, int64_t value);
inline void PutBool(std::vector<uint8_t>& out, bool value) { out.push_back(value ? 0xF5 : 0xF4); }

}  // namespace pondra::wire
