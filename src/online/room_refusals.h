#pragma once
// What the player is told when the room service will not make or join a private room: what
// happened, and when trying again can help.
#include <string>

namespace pondra {

// A join refused because the nodes' room directory cannot be reached.
inline constexpr const char* kRoomsCannotBeLookedUp =
    "The room service cannot look rooms up just now. Try the code again in a minute.";

// The private room could not be made (the service's error `code`), for the room-code window.
std::string RoomNotMadeText(int code);

}  // namespace pondra
