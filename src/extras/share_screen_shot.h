#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/platform_services.h"
#include "platform/core/world.h"

namespace pondra {

// Saves a picture of the screen as it is drawn at the end of this frame and shares it with a
// short text and the game's store link. On the desktop the share also puts the text on the
// clipboard and opens the picture with the system's handler.
class ShareScreenShot : public Component, public ClassInstance<ShareScreenShot> {
 public:
  static constexpr const char* kFolder = "/GameOverScreenShot";
  static constexpr const char* kFile = "/GameOverScreenShot/DiedScreenShot.png";

  void Configure(const nlohmann::json& params) override;
  void Start() override;

  // The share button's target.
  void takeScreenShotAndShare();
  // The picture's full path: the data folder + kFile (each share replaces it).
  std::string ScreenShotPath() const;
  // "Pondra Ludo Download Now " + the store page address (the main menu's playLink when it has one).
  std::string ShareText() const;

  std::string playLink = "https://pondra.example/ludo/store";
  ShareRequest lastRequest;  // the last request handed to the platform
  int sharesSent = 0;

 private:
  Routine CaptureAtEndOfFrame();
  Routine SendShare(std::string path);
  void Failed(const std::string& why);
};

}  // namespace pondra
