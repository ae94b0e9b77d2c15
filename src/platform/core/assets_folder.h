#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pondra {

// Where the game may find its assets (the "templates" folder and what lies beside it).
struct AssetsSearch {
  std::string overrideDir;             // $PONDRA_ASSETS: used as given when set
  std::filesystem::path program;       // the running program
  std::filesystem::path installedDir;  // <install prefix>/share/pondra-ludo/assets, fixed at build time
  std::filesystem::path sourceDir;     // the source tree's assets, for a program run from its build tree
};

// The folders tried in order: the override; "assets" next to the program; share/pondra-ludo/assets
// under the program's own prefix (an installed game moved elsewhere); the install prefix; the
// source tree.
std::vector<std::filesystem::path> AssetsCandidates(const AssetsSearch& search);
// The first candidate holding a "templates" folder (the override even without one); empty when
// there is none.
std::filesystem::path FindAssetsFolder(const AssetsSearch& search);

// This program's assets folder, found once and logged (with the places tried when none is found).
const std::filesystem::path& ProgramAssetsFolder();

}  // namespace pondra
