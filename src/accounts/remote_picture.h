#pragma once
// A player's picture from the server's picture endpoint, put into an image when it arrives.
#include <string>

namespace pondra {

class Node;
class World;

// Requests the 128 x 128 picture of `userId` (logged as "URL " + address) and shows it in `slot`
// when it arrives, as the picture "player:" + id; if none arrives, the slot's object name is
// logged as an error. A slot destroyed meanwhile is left alone.
void LoadPlayerPicture(World& world, const std::string& userId, Node* slot);

}  // namespace pondra
