#pragma once
// Table values to and from the decoded CBOR form. Private to this library.
#include <nlohmann/json.hpp>

#include "net_value.h"

namespace pondra::net {

Value ToValue(const nlohmann::json& value);
Table ToTable(const nlohmann::json& object);  // a non-object reads as an empty table
nlohmann::json FromValue(const Value& value);
nlohmann::json FromTable(const Table& table);

}  // namespace pondra::net
