#include "online/multiplayer_manager.h"

namespace pondra {

void MultiplayerManager::Awake() {
  if (RegisterAsInstance()) GetWorld().DontDestroyOnLoad(&GetNode());
}

}  // namespace pondra
