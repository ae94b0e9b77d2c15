#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "accounts/unsent_record_writes.h"
#include "accounts/user_information.h"
#include "platform/core/component.h"
#include "platform/core/world.h"

namespace pondra {

namespace net {
class NetLoop;
class RestClient;
struct LoginReply;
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

// The key of the settings that keeps the guest's token for the records server at `baseUrl`
// ("http://127.0.0.1:7350/users/"): "GuestToken@127.0.0.1:7350". Each server issues its own.
std::string GuestTokenKey(const std::string& baseUrl);
// The key an older game kept its one guest token under, for the server that issued it.
inline constexpr const char* kLegacyGuestTokenKey = "GuestToken";

// Persistent holder (tag "score") of the match size, the players' login kinds and hand counts,
// the finishing order of the match being played and the record store's address.
class ScoreManager : public Component, public ClassInstance<ScoreManager> {
 public:
  static ScoreManager* instace() { return Instance(); }

  ScoreManager();
  ~ScoreManager() override;
  void Configure(const nlohmann::json& params) override;
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  // Writes the whole record: PUT FirebaseURL + key + ".json", the key being the device's
  // identifier for a guest, else the record's AccessToken, with OwnerToken. The answer is not
  // shown to the player; until it comes the write is kept in the data folder, and a write that
  // failed stays there and is sent again at the next start (a refused one is dropped, a guest's
  // refused for its token goes again once the device is claimed again).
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
  // For the game's exit: waits for the writes under way, at most `limit` of real time, polling
  // only the record client's network; true when none is left. The rest stay kept for the next start.
  bool FinishWrites(std::chrono::milliseconds limit);

  // ---- the guest's tokens, one per server (score_manager_guest.cpp)
  // The guest token for the server FirebaseURL names, else the one an older game kept; "" for none.
  std::string StoredGuestToken();
  // Claims the device's record key on the server (POST /auth/guest); a token that comes is kept
  // for that server and becomes OwnerToken. `done` gets the answer.
  void ClaimGuest(std::function<void(const net::LoginReply&)> done);
  // The server does not know the guest token `refused` (a hello or a write said so): the device
  // is claimed again there, once a run, and `done` gets the token to use from now on ("" when
  // the server gave none: its results cannot be written there).
  void ClaimGuestAgain(const std::string& refused, std::function<void(const std::string& token)> done);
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
  void QueueWrite(const UnsentRecordWrite& write);
  void SendNextWrite();
  void OnWriteAnswered(const UnsentRecordWrite& write, int status, const std::string& error);
  // This run's first use of the record store: the writes an earlier run left are sent first.
  void ResendUnsentWrites();
  // The record at `url` has a write waiting or under way.
  bool WriteQueuedFor(const std::string& url) const;
  void RunDeferredReads();
  std::deque<UnsentRecordWrite> waitingWrites_;
  bool writeInFlight_ = false;
  std::string inFlightUrl_;
  UnsentRecordWrites unsent_;
  bool unsentResent_ = false;
  // Reads of a record whose write is under way wait for it, so that they see the newest counts.
  std::vector<std::pair<std::string, std::function<void()>>> deferredReads_;
  std::vector<std::function<void(const net::LoginReply&)>> claimWaiters_;
  bool claimedAgain_ = false;   // this run has claimed the device again once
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
