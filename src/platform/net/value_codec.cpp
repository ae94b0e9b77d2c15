#include "value_codec.h"

#include <limits>

namespace pondra::net {

using nlohmann::json;

Value ToValue(const json& value) {
  switch (value.type()) {
    case json::value_t::boolean: return value.get<bool>();
    case json::value_t::number_integer: {
      const auto v = value.get<int64_t>();
      if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) {
        return static_cast<int32_t>(v);
      }
      return static_cast<double>(v);
    }
    case json::value_t::number_unsigned: {
      const auto v = value.get<uint64_t>();
      if (v <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return static_cast<int32_t>(v);
      return static_cast<double>(v);
    }
    case json::value_t::number_float: return value.get<double>();
    case json::value_t::string: return value.get<std::string>();
    case json::value_t::binary: {
      const auto& bin = value.get_binary();
      return Bytes(bin.begin(), bin.end());
    }
    default: return nullptr;
  }
}

Table ToTable(const json& object) {
  Table table;
  if (!object.is_object()) return table;
  for (const auto& [key, value] : object.items()) table.emplace(key, ToValue(value));
  return table;
}

json FromValue(const Value& value) {
  return std::visit(
      [](const auto& v) -> json {
        using T = std::decay_t<decltype(v)>;
        // Bytes need the explicit binary form; json(v) would turn them into an array of numbers.
        if constexpr (std::is_same_v<T, Bytes>) {
          return json::binary(v);
        } else {
          return json(v);
        }
      },
      value);
}

json FromTable(const Table& table) {
  // Starting from an object makes an empty table encode as {} rather than null.
  json object = json::object();
  for (const auto& [key, value] : table) object[key] = FromValue(value);
  return object;
}

}  // namespace pondra::net
