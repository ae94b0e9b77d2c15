#pragma once

namespace pondra {

// The online components that templates name (the room manager registers with the front end's).
void RegisterOnlineComponents();

}  // namespace pondra
