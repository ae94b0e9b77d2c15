#pragma once

#include <filesystem>
#include <string>

namespace pondra {

// The folder of the player's files: --data-dir when given, else $XDG_DATA_HOME/pondra-ludo, else
// ~/.local/share/pondra-ludo. Created when missing.
std::filesystem::path ResolveDataFolder(const std::string& overrideDir);

// The device's unique identifier (32 hex digits), kept in the data folder's "device-id": made
// once, from the machine's id and the folder (the same id again should the file be lost or not
// writable), or at random on a machine without an id.
std::string LoadOrCreateDeviceId(const std::filesystem::path& folder);

}  // namespace pondra
