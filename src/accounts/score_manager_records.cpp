// ScoreManager's client of the record store: one REST client on a loop the frame polls.
#include <algorithm>

#include "accounts/score_manager.h"
#include "platform/core/log.h"
#include "platform/net/net_loop.h"
#include "platform/net/rest_client.h"
#include "platform/net/url.h"

namespace pondra {

ScoreManager::ScoreManager() = default;

ScoreManager::~ScoreManager() {
  // The client goes before its loop; no answer fires after this.
  records_.reset();
  loop_.reset();
}

void ScoreManager::OnDestroy() {
  if (poller_) GetWorld().RemovePoller(poller_);
  poller_ = 0;
}

net::RestClient* ScoreManager::Records() {
  if (records_) return records_.get();
  const auto url = net::ParseUrl(FirebaseURL);
  if (!url || url->scheme != "http") {
    if (!FirebaseURL.empty()) LogWarning("the record store's address is not an http address: " + FirebaseURL);
    return nullptr;
  }
  collectionPath_ = url->target;
  if (collectionPath_.empty() || collectionPath_.back() != '/') collectionPath_ += '/';
  loop_ = std::make_unique<net::NetLoop>();
  records_ = std::make_unique<net::RestClient>(*loop_, "http://" + url->host + ":" + std::to_string(url->port));
  poller_ = GetWorld().AddPoller([loop = loop_.get()] { loop->Poll(); });
  return records_.get();
}

void ScoreManager::SendRecordRequest(const RecordRequest& request) { QueueWrite({request.url, request.body, OwnerToken}); }

void ScoreManager::QueueWrite(const UnsentRecordWrite& write) {
  // Kept in the data folder until the store answers: a game closed (or killed) meanwhile sends
  // it at its next start.
  unsent_.Keep(write);
  // A write carries the whole record, so two in flight at once could land in the other order and
  // the older would win: one write at a time, and of those waiting only the newest per record.
  auto same = std::find_if(waitingWrites_.begin(), waitingWrites_.end(),
                           [&](const UnsentRecordWrite& waiting) { return waiting.url == write.url; });
  if (same != waitingWrites_.end()) {
    *same = write;
  } else {
    waitingWrites_.push_back(write);
  }
  if (!writeInFlight_) SendNextWrite();
}

void ScoreManager::ResendUnsentWrites() {
  unsentResent_ = true;
  const auto here = net::ParseUrl(FirebaseURL);
  if (!here) return;
  for (const UnsentRecordWrite& write : std::vector<UnsentRecordWrite>(unsent_.All())) {
    // A write for another server waits in the file until the game plays on that one again.
    const auto there = net::ParseUrl(write.url);
    if (!there || there->host != here->host || there->port != here->port) continue;
    LogInfo("sending a record write an earlier run left unanswered: PUT " + there->target);
    QueueWrite(write);
  }
}

bool ScoreManager::WriteQueuedFor(const std::string& url) const {
  if (writeInFlight_ && inFlightUrl_ == url) return true;
  return std::any_of(waitingWrites_.begin(), waitingWrites_.end(), [&](const UnsentRecordWrite& w) { return w.url == url; });
}

void ScoreManager::SendNextWrite() {
  if (waitingWrites_.empty()) return RunDeferredReads();
  const UnsentRecordWrite write = waitingWrites_.front();
  waitingWrites_.pop_front();
  net::RestClient* client = Records();
  if (!client) {
    LogWarning("no record service: PUT " + write.url + " not sent; kept for the next start");
    return SendNextWrite();
  }
  // The path below the server: the full address less the origin the client was made for.
  const auto url = net::ParseUrl(write.url);
  if (!url) {
    unsent_.Forget(write);
    return SendNextWrite();
  }
  client->SetToken(write.token);
  auto body = nlohmann::json::parse(write.body, nullptr, false);
  writeInFlight_ = true;
  inFlightUrl_ = write.url;
  client->PutJson(url->target, body, [write, self = Ref<ScoreManager>(this)](net::JsonReply reply) {
    if (ScoreManager* manager = self.Get()) manager->OnWriteAnswered(write, reply.Ok() ? 200 : reply.status, reply.error);
  });
}

void ScoreManager::OnWriteAnswered(const UnsentRecordWrite& write, int status, const std::string& error) {
  const std::string shown = "PUT " + (net::ParseUrl(write.url) ? net::ParseUrl(write.url)->target : write.url);
  const auto next = [this] {
    writeInFlight_ = false;
    inFlightUrl_.clear();
    SendNextWrite();
  };
  if (status >= 200 && status < 300) {
    unsent_.Forget(write);
    return next();
  }
  UserInformation record;
  const bool guest =
      UserInformation::FromJson(nlohmann::json::parse(write.body, nullptr, false), record) && record.LoginType == "Guest";
  if (status == 401 && guest) {
    // This server does not know the guest's token: the device is claimed here again and the
    // write goes with the new token. The next write waits meanwhile, so the order holds.
    LogWarning(shown + " failed: " + error + "; claiming the device on this server again");
    ClaimGuestAgain(write.token, [this, write, next, shown](const std::string& token) {
      if (token.empty() || token == write.token) {
        LogWarning(shown + ": this server gave no token for the device; the write is kept for the next start");
        return next();
      }
      UnsentRecordWrite again = write;
      again.token = token;
      unsent_.Keep(again);
      // Unless a newer write of the record is waiting, which goes in its place.
      if (std::none_of(waitingWrites_.begin(), waitingWrites_.end(),
                       [&](const UnsentRecordWrite& w) { return w.url == write.url; }))
        waitingWrites_.push_front(again);
      for (auto& waiting : waitingWrites_)
        if (waiting.token == write.token) {
          waiting.token = token;
          unsent_.Keep(waiting);
        }
      next();
    });
    return;
  }
  if (status == 400 || status == 403 || status == 404 || status == 413) {
    // Refused for what it is: sending it again would never do.
    LogWarning(shown + " refused: " + error + "; not sent again");
    unsent_.Forget(write);
    return next();
  }
  // No answer, the store away (5xx), too many requests, a token the server no longer takes: kept.
  LogWarning(shown + " failed: " + error + "; kept and sent again at the next start");
  next();
}

bool ScoreManager::FinishWrites(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (WritesPending() && loop_ && std::chrono::steady_clock::now() < until) loop_->PollFor(std::chrono::milliseconds(20));
  return !WritesPending();
}

void ScoreManager::RunDeferredReads() {
  auto reads = std::move(deferredReads_);
  deferredReads_.clear();
  for (auto& [url, send] : reads) {
    if (WriteQueuedFor(url)) {
      deferredReads_.emplace_back(url, std::move(send));
    } else {
      send();
    }
  }
}

namespace {
// The store keeps records of at most 4,096 bytes; an answer beyond the server's request limit
// (16 KiB) cannot be one.
constexpr std::size_t kMaxRecordAnswerBytes = 16 * 1024;

RecordRead ReadRecordAnswer(const net::HttpResult& answer) {
  RecordRead read;
  if (!answer.error.empty()) {
    read.why = answer.error;
    return read;
  }
  if (answer.body.size() > kMaxRecordAnswerBytes) {
    read.why = "the answer is " + std::to_string(answer.body.size()) + " bytes, more than a record can be";
    return read;
  }
  const auto value = nlohmann::json::parse(answer.body, nullptr, false);
  if (answer.status < 200 || answer.status >= 300) {
    const bool said = !value.is_discarded() && value.is_object() && value.contains("error") && value["error"].is_string();
    read.why = said ? value["error"].get<std::string>() : "HTTP " + std::to_string(answer.status);
  } else if (value.is_discarded()) {
    read.why = "the answer is not JSON";  // never taken for "no record": that would make a new one over it
  } else if (value.is_null()) {
    read.outcome = RecordRead::Outcome::Missing;
  } else if (UserInformation::FromJson(value, read.info)) {
    read.outcome = RecordRead::Outcome::Found;
  } else {
    read.why = "the answer is not a record";
  }
  return read;
}
}  // namespace

void ScoreManager::ReadRecord(const std::string& key, std::function<void(const RecordRead&)> done) {
  net::RestClient* client = Records();
  if (!client) {
    done(RecordRead{RecordRead::Outcome::Failed, {}, "no record service"});
    return;
  }
  const std::string path = collectionPath_ + PercentEncodeSegment(key) + ".json";
  auto send = [this, path, done = std::move(done)]() mutable {
    if (!records_) return done(RecordRead{RecordRead::Outcome::Failed, {}, "no record service"});
    records_->Get(path, [done = std::move(done)](net::HttpResult answer) { done(ReadRecordAnswer(answer)); });
  };
  // A write of this record from this phone goes first: the read then sees its counts.
  const std::string url = FirebaseURL + PercentEncodeSegment(key) + ".json";
  if (WriteQueuedFor(url)) {
    deferredReads_.emplace_back(url, std::move(send));
    return;
  }
  send();
}

namespace {
// Inserts `row` into `rows` (most wins first, equal counts in arrival order) and keeps `count`.
void KeepBest(std::vector<UserInformation>& rows, UserInformation row, int count) {
  auto at = std::upper_bound(rows.begin(), rows.end(), row, [](const UserInformation& a, const UserInformation& b) {
    return a.TotalWinningHands > b.TotalWinningHands;
  });
  if (at - rows.begin() >= count) return;
  rows.insert(at, std::move(row));
  if (static_cast<int>(rows.size()) > count) rows.pop_back();
}
}  // namespace

bool TopFacebookRows(const std::string& body, int count, std::vector<UserInformation>& rows) {
  rows.clear();
  bool rootIsObject = false;
  // Each record is handed over when its object ends and then dropped from the parse tree.
  auto keep = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& value) {
    if (depth == 0 && event == nlohmann::json::parse_event_t::object_start) rootIsObject = true;
    if (depth == 1 && event == nlohmann::json::parse_event_t::object_end) {
      UserInformation row;
      if (UserInformation::FromJson(value, row) && row.LoginType == "FB") KeepBest(rows, std::move(row), count);
      return false;
    }
    if (depth == 1 && event == nlohmann::json::parse_event_t::value) return false;  // not a record
    return true;
  };
  const auto root = nlohmann::json::parse(body, keep, false);
  if (root.is_discarded()) return false;
  return rootIsObject || root.is_null();
}

void ScoreManager::ReadTopRows(int count, std::function<void(bool, std::vector<UserInformation>)> done) {
  net::RestClient* client = Records();
  if (!client) {
    done(false, {});
    return;
  }
  const std::string collection = collectionPath_.substr(0, collectionPath_.size() - 1) + ".json";
  const std::string top =
      collection + "?orderBy=%22TotalWinningHands%22&limitToLast=" + std::to_string(count) + "&LoginType=%22FB%22";
  auto fromBody = [count](const net::HttpResult& r, std::vector<UserInformation>& rows) {
    return r.Ok() && TopFacebookRows(r.body, count, rows);
  };
  client->Get(top, [this, collection, count, fromBody, done = std::move(done)](net::HttpResult r) {
    std::vector<UserInformation> rows;
    if (fromBody(r, rows)) {
      done(true, std::move(rows));
      return;
    }
    if (r.status != 400 || !records_) {
      LogWarning("leaderboard rows: " + (r.error.empty() ? "HTTP " + std::to_string(r.status) : r.error));
      done(false, {});
      return;
    }
    // A server without the top-rows query: the whole collection, kept to the best rows.
    LogInfo("the record store has no top-rows query; reading the whole collection");
    records_->Get(collection, [fromBody, done](net::HttpResult whole) {
      std::vector<UserInformation> best;
      if (fromBody(whole, best)) {
        done(true, std::move(best));
      } else {
        LogWarning("leaderboard rows: " + (whole.error.empty() ? "HTTP " + std::to_string(whole.status) : whole.error));
        done(false, {});
      }
    });
  });
}

}  // namespace pondra
