#pragma once
// Error codes of the room protocol: written once in wire/room_protocol.h.
#include "wire/room_protocol.h"

namespace pondra::server {
namespace error_code = wire::room_error;
}  // namespace pondra::server
