#include "platform/core/data_folder.h"

#ifndef __EMSCRIPTEN__
#include <sodium.h>
#endif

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

namespace {
bool IsDeviceId(const std::string& id) {
  return id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string Hex(const unsigned char* bytes, std::size_t n) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += hex[bytes[i] >> 4];
    out += hex[bytes[i] & 15];
  }
  return out;
}

// The same id at every start on this machine for this folder, so a folder where the id cannot be
// kept still gives the player one identity. The machine's id is hashed with a key of the game's
// own (it should not be shown as it is); empty when the machine has none.
std::string DerivedDeviceId(const std::filesystem::path& folder) {
#ifdef __EMSCRIPTEN__
  (void)folder;
  return "";  // a page has no machine id: its id is drawn once and kept in the browser's storage
#else
  std::string machine;
  for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"})
    if (std::ifstream in(file); in >> machine && !machine.empty()) break;
  if (machine.empty() || sodium_init() < 0) return "";
  static const unsigned char key[] = "pondra-ludo device id";
  std::error_code ec;
  auto where = std::filesystem::absolute(folder, ec);
  std::string input = machine + '\n' + (ec ? folder : where).lexically_normal().string();
  unsigned char digest[16];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(input.data()), input.size(), key,
                     sizeof key - 1);
  return Hex(digest, sizeof digest);
#endif
}

std::string RandomDeviceId() {
  std::random_device rd;
  unsigned char bytes[16];
  for (auto& b : bytes) b = static_cast<unsigned char>(rd() & 0xFF);
  return Hex(bytes, sizeof bytes);
}
}  // namespace

std::string LoadOrCreateDeviceId(const std::filesystem::path& folder) {
  auto file = folder / "device-id";
  {
    std::ifstream in(file);
    std::string id;
    if (in >> id && IsDeviceId(id)) return id;
  }
  std::string id = DerivedDeviceId(folder);
  bool derived = !id.empty();
  if (!derived) id = RandomDeviceId();
  std::ofstream out(file, std::ios::trunc);
  out << id << "\n";
  out.close();
  if (!out)
    LogWarning("cannot keep the device id in " + file.string() +
               (derived ? "; using the one derived from this machine, the same at every start"
                        : "; this machine has no id of its own, so the next start makes a new one"));
  return id;
}

}  // namespace pondra
