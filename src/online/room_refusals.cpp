#include "online/room_refusals.h"

#include "platform/net/room_client.h"

namespace pondra {

namespace error = net::room_error;

std::string RoomNotMadeText(int code) {
  switch (code) {
    case error::kDirectoryUnavailable: return "The room service cannot keep room codes just now. Try again in a minute.";
    case error::kLimitReached:
      // Rooms of one player count until they have stood empty for a minute.
      return "The room service holds too many rooms of yours. Try again in a minute.";
    case error::kNameTaken: return "Every code drawn was taken. Try again.";
    default: return "The room service refused the room (error " + std::to_string(code) + "). Try again.";
  }
}

}  // namespace pondra
