#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pondra {

struct AppOptions {
  std::string serverUrl;              // empty: the embedded server on 127.0.0.1:7350; "off": no room service
  std::uint16_t embeddedPort = 7350;  // the embedded server's port (0: ephemeral, for tests)
  int phones = 0;                     // headless: that many phones in this process, ticked together
  std::string dataDir;                // empty: the XDG data folder
  bool headless = false;
  std::string script;  // a script file, "-" for standard input, empty for none
  std::optional<std::uint64_t> seed;
  std::string replay;   // a match log to play again, empty for none
  bool fast = false;    // scripts in the window: draw frames as fast as possible
  int windowWidth = 0;  // the window's size in points; 0: phone-shaped, as tall as fits
  int windowHeight = 0;
};

}  // namespace pondra
