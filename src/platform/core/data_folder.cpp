#include "platform/core/data_folder.h"

#include <cstdlib>
#include <fstream>
#include <random>

#include "platform/core/log.h"

namespace pondra {

std::filesystem::path ResolveDataFolder(const std::string& overrideDir) {
  std::filesystem::path folder;
  if (!overrideDir.empty()) {
    folder = overrideDir;
  } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    folder = std::filesystem::path(xdg) / "pondra-ludo";
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    folder = std::filesystem::path(home) / ".local" / "share" / "pondra-ludo";
  } else {
    folder = std::filesystem::temp_directory_path() / "pondra-ludo";
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) LogWarning("cannot create the data folder " + folder.string() + ": " + ec.message());
  return folder;
}

std::string LoadOrCreateDeviceId(const std::filesystem::path& folder) {
  auto file = folder / "device-id";
  {
    std::ifstream in(file);
    std::string id;
    if (in >> id && id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos) return id;
  }
  std::random_device rd;
  std::string id;
  static const char* hex = "0123456789abcdef";
  for (int i = 0; i < 32; ++i) id += hex[rd() % 16];
  std::ofstream out(file, std::ios::trunc);
  out << id << "\n";
  if (!out) LogWarning("cannot keep the device id in " + file.string());
  return id;
}

}  // namespace pondra
