#pragma once
// The local player's own record, as this phone knows it, and the name the others see.
#include <string>

#include "accounts/user_information.h"

namespace pondra {

class World;

// The whole record to write: the name the others see, the login's key and kind (an account's
// id and "FB", or the device's identifier and "Guest"), the counts of this run plus `wins` and
// `losses`.
UserInformation OwnRecord(World& world, int wins = 0, int losses = 0);

// The player chose `name` (already checked): the menu shows it, the next matches' panels and
// results show it, and the record is written with it.
void ChangeOwnName(World& world, const std::string& name);

}  // namespace pondra
