/*
 * Captures the finished frame to a file and passes it on to the platform's sharing. The work runs
 * in two routines: the first waits for the end of the frame, prepares the folder and asks for the
 * capture, and the capture's answer starts the second, which sends the request. Trouble on the way
 * ends in Failed, which logs the reason and shows a toast.
 */
#include "extras/share_screen_shot.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "frontend/main_screen.h"
#include "platform/core/component_settings.h"
#include "platform/core/log.h"

namespace pondra {

void ShareScreenShot::Configure(const nlohmann::json& params) { ReadSetting(params, "playLink", playLink); }

void ShareScreenShot::Start() { RegisterAsInstance(); }

// Joined as strings because kFile begins with a slash; joining it as a path could discard the data
// folder.
std::string ShareScreenShot::ScreenShotPath() const { return GetWorld().DataFolder().string() + kFile; }

std::string ShareScreenShot::ShareText() const {
  const MainScreen* menu = MainScreen::instace();
  const std::string& link = menu && !menu->playLink.empty() ? menu->playLink : playLink;
  return "Pondra Ludo Download Now " + link;
}

void ShareScreenShot::takeScreenShotAndShare() { StartRoutine(CaptureAtEndOfFrame()); }

void ShareScreenShot::Failed(const std::string& why) {
  LogWarning("screenshot share: " + why);
  GetWorld().Platform().ShowToast("Could not save the screenshot");
}

Routine ShareScreenShot::CaptureAtEndOfFrame() {
  co_await WaitForEndOfFrame();  // everything of this frame has been drawn
  // An empty data folder would leave a path starting at the root of the file system.
  if (GetWorld().DataFolder().empty()) {
    Failed("no data folder to save the picture in");
    co_return;
  }
  std::error_code ec;
  std::filesystem::create_directories(GetWorld().DataFolder().string() + kFolder, ec);
  // A folder that already exists is no error, so later shares pass this test.
  if (ec) {
    Failed("cannot create the folder '" + GetWorld().DataFolder().string() + kFolder + "': " + ec.message());
    co_return;
  }
  std::string path = ScreenShotPath();
  // The answer may come after this component has gone, so the callback holds it weakly and checks
  // again.
  std::weak_ptr<Component> self = weak_from_this();
  GetWorld().Platform().CaptureScreenshot(path, [self, path](bool ok) {
    auto live = self.lock();
    if (!live || live->IsDestroyed()) return;
    auto* share = static_cast<ShareScreenShot*>(live.get());
    if (ok)
      share->StartRoutine(share->SendShare(path));
    else
      share->Failed("there was no picture to capture");
  });
}

// Takes the path by value, since the routine can outlive the callback that started it.
Routine ShareScreenShot::SendShare(std::string path) {
  LogInfo(path);
  ShareRequest request;
  request.action = "android.intent.action.SEND";
  request.stream = "file://" + path;
  request.imagePath = path;
  request.text = ShareText();
  request.subject = "Picture Share";
  request.type = "image/png";
  auto& platform = GetWorld().Platform();
  platform.Share(request);  // the desktop's share says where the picture was saved
  platform.SetClipboardText(request.text);
  platform.OpenUrl(request.stream);
  lastRequest = request;
  ++sharesSent;
  co_await WaitNextFrame();
}

}  // namespace pondra
