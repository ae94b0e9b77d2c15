#include "accounts/score_manager.h"

#include "platform/core/component_settings.h"
#include "platform/core/log.h"

namespace pondra {

void ScoreManager::Configure(const nlohmann::json& params) { ReadSetting(params, "FirebaseURL", FirebaseURL); }

void ScoreManager::Awake() {
  if (!RegisterAsInstance()) return;
  World& world = GetWorld();
  world.DontDestroyOnLoad(&GetNode());
  if (!world.DataFolder().empty()) unsent_ = UnsentRecordWrites(world.DataFolder() / "record-writes.json");
}

void ScoreManager::Update() {
  // The store's address is known once the login scene has started.
  if (!unsentResent_ && !FirebaseURL.empty() && ClassInstance<ScoreManager>::Instance() == this) ResendUnsentWrites();
}

void ScoreManager::UpdateDataOnFirebase(const UserInformation& Info) {
  const std::string key = Info.LoginType == "Guest" ? GetWorld().DeviceId() : Info.AccessToken;
  RecordRequest request{"PUT", FirebaseURL + PercentEncodeSegment(key) + ".json", Info.ToJson()};
  if (webRequest) {
    webRequest(request);
    return;
  }
  SendRecordRequest(request);
}

// The pointers lead into this object's fields, so writing through them changes the seat's record;
// test them for null when the seat may be outside 1 to 4.
ScoreManager::SeatRecord ScoreManager::RecordOfSeat(int seat) {
  switch (seat) {
    case 1: return {&LoginType, &WinningHands, &LosingHands};
    case 2: return {&LoginType2, &WinningHands2, &LosingHands2};
    case 3: return {&LoginType3, &WinningHands3, &LosingHands3};
    case 4: return {&LoginType4, &WinningHands4, &LosingHands4};
    default: return {};
  }
}

std::string PercentEncodeSegment(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
        c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace pondra
