/*
 * Finds the folder with the game's data on first use and hands out the same path from then on.
 * AssetsCandidates sets the order of the search, FindAssetsFolder takes the first candidate that
 * has a templates folder, and ProgramAssetsFolder fills in the places for the running program.
 * With no match the path is empty, so callers have to test it.
 */
#include "platform/core/assets_folder.h"

#include <cstdlib>

#include "platform/core/log.h"

#ifndef PONDRA_SOURCE_ASSETS
#define PONDRA_SOURCE_ASSETS ""
#endif
#ifndef PONDRA_INSTALLED_ASSETS
#define PONDRA_INSTALLED_ASSETS ""
#endif

namespace pondra {

std::vector<std::filesystem::path> AssetsCandidates(const AssetsSearch& search) {
  std::vector<std::filesystem::path> out;
  if (!search.overrideDir.empty()) out.emplace_back(search.overrideDir);
  if (!search.program.empty()) {
    // For /usr/bin/game this gives /usr/bin/assets, then /usr/share/pondra-ludo/assets.
    auto dir = search.program.parent_path();
    out.push_back(dir / "assets");
    out.push_back(dir.parent_path() / "share" / "pondra-ludo" / "assets");
  }
  for (auto& fixed : {search.installedDir, search.sourceDir})
    if (!fixed.empty()) out.push_back(fixed);
  return out;
}

std::filesystem::path FindAssetsFolder(const AssetsSearch& search) {
  // An override is final: it is returned without a look for templates, and no other place is
  // tried.
  if (!search.overrideDir.empty()) return search.overrideDir;
  for (auto& candidate : AssetsCandidates(search)) {
    std::error_code ec;
    if (std::filesystem::is_directory(candidate / "templates", ec)) return candidate;
  }
  return {};
}

const std::filesystem::path& ProgramAssetsFolder() {
  // Runs on the first call only, so a later change of PONDRA_ASSETS has no effect.
  static const std::filesystem::path folder = [] {
    AssetsSearch search;
    if (const char* env = std::getenv("PONDRA_ASSETS"); env && *env) search.overrideDir = env;
    std::error_code ec;
    // If the link cannot be read, the path stays empty and AssetsCandidates leaves out the two
    // places derived from the program.
    search.program = std::filesystem::read_symlink("/proc/self/exe", ec);
    search.installedDir = PONDRA_INSTALLED_ASSETS;
    search.sourceDir = PONDRA_SOURCE_ASSETS;
    auto found = FindAssetsFolder(search);
    if (!found.empty()) {
      LogInfo("assets folder: " + found.string());
      return found;
    }
    std::string tried;
    for (auto& candidate : AssetsCandidates(search)) tried += (tried.empty() ? "" : ", ") + candidate.string();
    LogError("no assets folder with templates found (tried " + tried + "); set PONDRA_ASSETS to the game's assets folder");
    return found;
  }();
  return folder;
}

}  // namespace pondra
