#pragma once

#include <filesystem>
#include <string>

namespace pondra {

// The folder of the player's files: --data-dir when given, else $XDG_DATA_HOME/pondra-ludo, else
// ~/.local/share/pondra-ludo. Created when missing.
std::filesystem::path ResolveDataFolder(const std::string& overrideDir);

// The device's unique identifier: made once (random, 32 hex digits) and kept in the data folder.
std::string LoadOrCreateDeviceId(const std::filesystem::path& folder);

}  // namespace pondra
