#pragma once
// The values a room table may hold, with their wire types kept: null, bool, 32-bit integer,
// float, text, byte string. An event table or a property table is a Table.
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace pondra::net {

using Bytes = std::vector<uint8_t>;
using Value = std::variant<std::nullptr_t, bool, int32_t, double, std::string, Bytes>;
using Table = std::map<std::string, Value>;

inline bool IsNull(const Value& v) { return std::holds_alternative<std::nullptr_t>(v); }
// The value under `key` if it has type T, else nullptr.
template <typename T>
const T* Find(const Table& table, const std::string& key) {
  const auto it = table.find(key);
  return it == table.end() ? nullptr : std::get_if<T>(&it->second);
}

}  // namespace pondra::net
