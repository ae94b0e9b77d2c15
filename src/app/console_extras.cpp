#include "app/console_extras.h"

#include <cstdio>

#include "extras/ad_manager.h"
#include "extras/daily_reward.h"
#include "extras/fortune_wheel_manager.h"
#include "extras/house_ad_client.h"
#include "extras/share_screen_shot.h"
#include "platform/console/script_console.h"
#include "platform/core/node.h"
#include "platform/headless/headless_backend.h"

namespace pondra {

using nlohmann::json;

namespace {
// Null when the world runs on a different backend. The commands that set the clock or the
// screenshot picture use this to refuse to run.
HeadlessBackend* Headless(World& world) { return dynamic_cast<HeadlessBackend*>(&world.GetBackend()); }

// Null in two cases: there is no advert manager, or its client is of another kind and has no load
// settings to change.
HouseAdClient* HouseAds() {
  auto* ads = AdManager::instance();
  return ads ? dynamic_cast<HouseAdClient*>(ads->Client()) : nullptr;
}

// A missing manager gives JSON null instead of zeros, so a script can tell "not created" from "no
// time remaining". The other state helpers do the same.
json BonusState() {
  auto* bonus = DailyReward::instance();
  if (!bonus) return nullptr;
  return {{"hourRemain", bonus->hourRemain},
          {"minitRemain", bonus->minitRemain},
          {"secondRemain", bonus->secondRemain},
          {"showTimeCounter", bonus->showTimeCounter}};
}

json WheelState() {
  auto* wheel = FortuneWheelManager::instance();
  if (!wheel) return nullptr;
  Node* text = wheel->ShowText.Get();
  Node* button = wheel->TurnWheelButton.Get();
  Node* disc = wheel->Circle.Get();
  // The three nodes may be absent while the manager exists, so each has a fallback: angle 0
  // without the disc, an empty text without the label, and false without the button.
  return {{"isStarted", wheel->_isStarted},
          {"startAngle", wheel->_startAngle},
          {"finalAngle", wheel->_finalAngle},
          {"angle", disc ? disc->rotationZ : 0.0f},
          {"lastAward", wheel->lastAward},
          {"text", text && text->text ? text->text->text : ""},
          {"spinButton", button && button->ActiveSelf()},
          {"stars", static_cast<bool>(wheel->StarParticle)}};
}

json AdsState() {
  auto* ads = AdManager::instance();
  if (!ads) return nullptr;
  // The banner and the interstitial may not have been created yet, and both then read as false.
  // The request and shown counters come straight from the manager.
  return {{"bannerShown", ads->bannerView && ads->bannerView->IsVisible()},
          {"interstitialLoaded", ads->interstitial && ads->interstitial->IsLoaded()},
          {"rewardLoaded", ads->IsRewardVideoAdLoaded()},
          {"bannerRequests", ads->bannerRequests},
          {"interstitialRequests", ads->interstitialRequests},
          {"rewardVideoRequests", ads->rewardVideoRequests},
          {"interstitialsShown", ads->interstitialsShown},
          {"isAdWatched", ads->isAdWatched},
          {"isAdSkipped", ads->isAdSkipped}};
}

json ShareState() {
  auto* share = ShareScreenShot::Instance();
  if (!share) return nullptr;
  return {{"sharesSent", share->sharesSent}, {"path", share->ScreenShotPath()}, {"text", share->ShareText()}};
}
}  // namespace

void AddExtrasConsoleCommands(ScriptConsole& console) {
  console.AddCommand("localtime", "localtime \"YYYY-MM-DD HH:MM:SS\"  set the local clock (headless)",
                     [](ScriptConsole::Context& c, auto& args, auto&, std::string& error) {
                       auto* backend = Headless(c.world);
                       if (!backend) {
                         error = "the window reads the computer's clock";
                         return false;
                       }
                       LocalDateTime t;
                       char tail = 0;
                       if (args.size() != 1 || std::sscanf(args[0].c_str(), "%d-%d-%d %d:%d:%d%c", &t.year, &t.month, &t.day,
                                                           &t.hour, &t.minute, &t.second, &tail) != 6) {
                         error = "localtime wants one argument \"YYYY-MM-DD HH:MM:SS\"";
                         return false;
                       }
                       // The headless clock is a start plus game time: start so that now reads `t`.
                       backend->SetLocalTime(AddSeconds(t, -static_cast<long long>(c.world.Time())));
                       return true;
                     });
  console.AddCommand("sector", "sector N  the lucky wheel's next spin stops on sector N (0 to 7)",
                     [](ScriptConsole::Context& c, auto& args, auto&, std::string& error) {
                       int n = -1;
                       if (args.size() != 1 || std::sscanf(args[0].c_str(), "%d", &n) != 1 || n < 0 || n > 7) {
                         error = "sector wants one number from 0 to 7";
                         return false;
                       }
                       c.world.Random().QueueInt(n);
                       return true;
                     });
  console.AddCommand(
      "ads", "ads fill on|off | ads delay SECONDS  the house adverts' next loads",
      [](ScriptConsole::Context& c, auto& args, auto&, std::string& error) {
        World::Scope scope(c.world);  // the advert manager is the world's
        auto* house = HouseAds();
        if (!house) {
          error = "there are no house adverts in this game";
          return false;
        }
        double seconds = 0;
        if (args.size() == 2 && args[0] == "fill" && (args[1] == "on" || args[1] == "off")) {
          house->failLoads = args[1] == "off";
        } else if (args.size() == 2 && args[0] == "delay" && std::sscanf(args[1].c_str(), "%lf", &seconds) == 1 && seconds >= 0) {
          house->loadDelay = seconds;
        } else {
          error = "ads wants 'fill on', 'fill off' or 'delay SECONDS'";
          return false;
        }
        return true;
      });
  console.AddCommand("sharepicture", "sharepicture TEXT  the next screenshot writes TEXT as its picture (headless)",
                     [](ScriptConsole::Context& c, auto& args, auto& rest, std::string& error) {
                       auto* backend = Headless(c.world);
                       if (!backend) {
                         error = "the window captures real pictures";
                         return false;
                       }
                       if (args.empty()) {
                         error = "sharepicture wants TEXT";
                         return false;
                       }
                       // TEXT is the whole rest of the line: `rest` holds what follows its first word.
                       backend->QueueScreenshotPicture(rest.empty() ? args[0] : args[0] + " " + rest);
                       return true;
                     });
  console.AddStateSection("extras", [](World&) -> json {
    return {{"bonus", BonusState()}, {"wheel", WheelState()}, {"ads", AdsState()}, {"share", ShareState()}};
  });
}

}  // namespace pondra
