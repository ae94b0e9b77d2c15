#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "accounts/user_information.h"
#include "platform/core/component.h"
#include "platform/core/world.h"

namespace pondra {

namespace net {
class NetLoop;
class RestClient;
}  // namespace net

// What a read of one record found: the record, no record (the store's null), or a failure
// (no answer, an error status, a body that is not a record), which says nothing about the record.
struct RecordRead {
  enum class Outcome { Found, Missing, Failed };
  Outcome outcome = Outcome::Failed;
  UserInformation info;
  std::string why;  // for a failure: what went wrong, for the log and the player
};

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

  ScoreManager();
  ~ScoreManager() override;
  void Configure(const nlohmann::json& params) override;
  void Awake() override;
  void OnDestroy() override;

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
  // Seat k's login kind and hands: the fields numbered k for the other seats (2 to 4), the
  // local player's own for seat 1; all null for any other number.
  struct SeatRecord {
    std::string* LoginType = nullptr;
    int* WinningHands = nullptr;
    int* LosingHands = nullptr;
  };
  SeatRecord RecordOfSeat(int seat);
  std::vector<std::string> PlayerNameArray;
  std::string KookariName;
  std::string FirebaseURL;  // ends in '/'
  // The record owner's token from the last login: sent with every write. Never logged.
  std::string OwnerToken;

  // ---- the record store's client (score_manager_records.cpp)
  // The client of the server FirebaseURL names, made on first use; null without an address.
  // Its callbacks run in the frame's poll, on the main thread.
  net::RestClient* Records();
  // GET FirebaseURL + key + ".json".
  void ReadRecord(const std::string& key, std::function<void(const RecordRead&)> done);
  // A record write sent and not yet answered, or waiting for its turn.
  bool WritesPending() const { return writeInFlight_ || !waitingWrites_.empty(); }
  // The "FB" records with the most wins, most first, equal counts in the order of the store's
  // answer; at most `count`. From the server's top-rows query, or, from a server without it,
  // from the whole collection read one record at a time and kept to the best `count`.
  // `done(false, {})` when neither answers.
  void ReadTopRows(int count, std::function<void(bool ok, std::vector<UserInformation> rows)> done);

  // Sends record requests; installed by the network layer. Without one a write is logged and
  // dropped (the game plays on; offline results never write).
  std::function<void(const RecordRequest&)> webRequest;

 private:
  void SendRecordRequest(const RecordRequest& request);
  void SendNextWrite();
  std::deque<RecordRequest> waitingWrites_;
  bool writeInFlight_ = false;
  std::string collectionPath_;  // FirebaseURL's path: "/users/"
  std::unique_ptr<net::NetLoop> loop_;
  std::unique_ptr<net::RestClient> records_;
  int poller_ = 0;
};

// The best `count` "FB" rows of a collection answer ({"key": record, ...}), in the leaderboard's
// order, read one member at a time so that no more than `count` records are held.
bool TopFacebookRows(const std::string& body, int count, std::vector<UserInformation>& rows);

// One path segment, percent-encoded (unreserved characters kept).
std::string PercentEncodeSegment(const std::string& text);

}  // namespace pondra
