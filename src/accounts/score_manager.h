#pragma once

#include <functional>
#include <string>
#include <vector>

#include "accounts/user_information.h"
#include "platform/core/component.h"
#include "platform/core/world.h"

namespace pondra {

// A request to the user-record store: method, full address and JSON body.
struct RecordRequest {
  std::string method;
  std::string url;
  std::string body;
};

// Persistent holder (tag "score") of the match size, the players' login kinds and hand counts,
// the finishing order of the match being played and the record store's address.
class ScoreManager : public Component, public ClassInstance<ScoreManager> {
 public:
  static ScoreManager* instace() { return Instance(); }

  void Configure(const nlohmann::json& params) override;
  void Awake() override;

  // Writes the whole record: PUT FirebaseURL + key + ".json", the key being the device's
  // identifier for a guest, else the record's AccessToken. The answer is not examined.
  void UpdateDataOnFirebase(const UserInformation& Info);
  void ClearMatchSize() { TwoPlayer = ThreePlayer = FourPlayer = false; }
  // The finishing order of a match: emptied when a result screen opens and when a match starts.
  void ClearFinishingOrder() {
    PlayerNameArray.clear();
    KookariName.clear();
  }

  bool TwoPlayer = false, ThreePlayer = false, FourPlayer = false;
  std::string LoginType;
  int WinningHands = 0, LosingHands = 0;
  std::string LoginType2;
  int WinningHands2 = 0, LosingHands2 = 0;
  std::string LoginType3;
  int WinningHands3 = 0, LosingHands3 = 0;
  std::string LoginType4;
  int WinningHands4 = 0, LosingHands4 = 0;
  std::vector<std::string> PlayerNameArray;
  std::string KookariName;
  std::string FirebaseURL;  // ends in '/'

  // Sends record requests; installed by the network layer. Without one a write is logged and
  // dropped (the game plays on; offline results never write).
  std::function<void(const RecordRequest&)> webRequest;
};

// One path segment, percent-encoded (unreserved characters kept).
std::string PercentEncodeSegment(const std::string& text);

}  // namespace pondra
