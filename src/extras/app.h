#pragma once

#include <string>

namespace pondra {

// One entry of the more-apps list: another of our games.
struct App {
  std::string AppName;
  std::string AppIcon;  // picture name
  int AppID = 0;        // the entry's position in the list
  App(std::string name, int id, std::string icon) : AppName(std::move(name)), AppIcon(std::move(icon)), AppID(id) {}
};

}  // namespace pondra
