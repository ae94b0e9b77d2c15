// A hello whose token is not in the cache is looked up on another thread and answered on the
// client's own: meanwhile the client's thread goes on relaying, the client's later frames wait
// for the answer, and every answer is the one the lookup in place gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "metrics/server_metrics.h"
#include "rooms/error_codes.h"
#include "rooms/room_service.h"

namespace pondra::server {
namespace {

using nlohmann::json;
using Bytes = std::vector<uint8_t>;

// Every frame and every task is given this one time, so the time passed to the service never moves
// during a test.
constexpr int64_t kNow = 5;

// The tasks handed to "the client's own thread", which is the test's: they run when it says.
class OwnThread {
 public:
  // Called from a lookup's thread while the test may be waiting in Run, hence the lock and the
  // wake-up.
  void Post(std::function<void(int64_t)> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    posted_.notify_all();
  }
  // Runs what was handed over, waiting up to `bound` for the first task; false when none came.
  bool Run(std::chrono::seconds bound = std::chrono::seconds(0)) {
    std::unique_lock lock(mutex_);
    // With the default bound of zero this only checks whether a task is there, without waiting.
    if (!posted_.wait_for(lock, bound, [&] { return !tasks_.empty(); })) return false;
    while (!tasks_.empty()) {
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      // The lock is released while the task runs. The task may post another one, which would
      // deadlock on this mutex if it were still held. The loop looks again afterwards, so tasks
      // posted meanwhile run in the same call.
      lock.unlock();
      task(kNow);
      lock.lock();
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void(int64_t)>> tasks_;
};

// Stands in for a client's connection and keeps what it was sent. The vectors have no lock: the
// tests read them on their own thread, which is also where OwnThread runs its tasks.
class Recorder : public ClientOutbox {
 public:
  // Without an OwnThread the client reports that it has no thread of its own, which is how Answers
  // gets the lookup done in place. A given one must outlive the recorder.
  explicit Recorder(OwnThread* own = nullptr) : own_(own) {}
  void Send(Frame frame) override { frames.push_back(*frame); }
  void Close(int code, std::string reason) override { closes.push_back(std::to_string(code) + " " + reason); }
  bool HasOwnThread() const override { return own_ != nullptr; }
  void RunOnOwnThread(std::function<void(int64_t)> task) override { own_->Post(std::move(task)); }
  std::vector<std::string> Ops() const {
    std::vector<std::string> ops;
    for (const auto& f : frames) ops.push_back(json::from_cbor(f).value("op", ""));
    return ops;
  }
  std::vector<Bytes> frames;
  std::vector<std::string> closes;

 private:
  OwnThread* own_;
};

// The defaults make a well-formed greeting, so a case names only what it changes: the token, the
// version, the game or the id.
Bytes Hello(const std::string& token, int protocol = 2, const std::string& game = "g", uint32_t id = 1) {
  return json::to_cbor(json{{"op", "hello"}, {"id", id}, {"protocol", protocol}, {"game", game}, {"token", token}});
}
Bytes Request(const json& request) { return json::to_cbor(request); }

// Tokens the database knows: "ann-token" and "bob-token"; "cat-token" is in the cache as well.
std::optional<std::string> Owner(const std::string& token) {
  // Serves as the database in every test and, for one token, as the cache. A token not listed,
  // such as "forged", has no owner.
  if (token == "ann-token") return "ann";
  if (token == "bob-token") return "bob";
  if (token == "cat-token") return "cat";
  return std::nullopt;
}

// A gate keeps client 3's lookup waiting for as long as the test wants. Meanwhile the test checks
// that others are served and client 3 gets nothing; then it opens the gate and checks the order of
// all that was held back.
TEST(HelloTokenLookupTest, ASlowLookupHoldsUpNeitherTheThreadNorTheOrderOfTheClientsFrames) {
  ServerMetrics metrics;
  RoomService rooms(RoomLimits{}, metrics);
  std::mutex gate_mutex;
  std::condition_variable gate_changed;
  bool gate_open = false;
  int lookups = 0;
  std::thread::id lookup_thread;
  // The count rises before the wait, so the test can tell that a lookup has begun. Waiting
  // releases the mutex, which lets the test read the count and open the gate. The ten seconds keep
  // a failing run from hanging.
  rooms.SetAuthenticator([&](const std::string& token) {
    std::unique_lock lock(gate_mutex);
    ++lookups;
    lookup_thread = std::this_thread::get_id();
    gate_changed.notify_all();
    gate_changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate_open; });
    return Owner(token);
  });
  std::vector<std::thread> jobs;
  // The first function answers from the cache and knows only "cat-token"; the second starts a job
  // on a new thread. The threads are kept because each must be joined before its std::thread is
  // destroyed.
  rooms.SetSlowTokenLookups([](const std::string& token) { return token == "cat-token" ? Owner(token) : std::nullopt; },
                            [&](std::function<void()> job) { jobs.emplace_back(std::move(job)); });
  OwnThread own;
  std::vector<std::shared_ptr<Recorder>> out;
  // Ids start at 1 and the vector at 0, so client 3's frames are in out[2].
  for (ClientId id = 1; id <= 4; ++id) {
    out.push_back(std::make_shared<Recorder>(&own));
    rooms.Open(id, out.back());
  }
  // Clients 1 and 2 share a room; a cached token is answered at once, without a lookup.
  rooms.HandleFrame(1, Hello("", 1), kNow);
  rooms.HandleFrame(1, Request({{"op", "create"}, {"name", "r"}}), kNow);
  rooms.HandleFrame(2, Hello("cat-token"), kNow);
  rooms.HandleFrame(2, Request({{"op", "join"}, {"name", "r"}}), kNow);
  EXPECT_EQ(out[1]->Ops(), (std::vector<std::string>{"connected", "lobby", "joined"}));
  // Neither the hello with an empty token nor the one with the cached token may have started a
  // job.
  EXPECT_TRUE(jobs.empty());

  // Client 3's token is looked up elsewhere; what it sends meanwhile waits.
  rooms.HandleFrame(3, Hello("bob-token"), kNow);
  rooms.HandleFrame(3, Request({{"op", "join"}, {"id", 2}, {"name", "r"}}), kNow);
  // The refusal of a bad frame has to keep its place as well: its error may come only after the
  // answer to the join sent before it.
  rooms.RejectFrame(3, "text frames are not part of the protocol");
  rooms.HandleFrame(3, Request({{"op", "event"}, {"id", 3}, {"code", 1}}), kNow);
  {
    std::unique_lock lock(gate_mutex);
    // Waits until the lookup is really under way; otherwise the checks below could pass just
    // because it had not started.
    ASSERT_TRUE(gate_changed.wait_for(lock, std::chrono::seconds(10), [&] { return lookups == 1; }));
    EXPECT_NE(lookup_thread, std::this_thread::get_id());
  }
  EXPECT_TRUE(out[2]->frames.empty());
  // Client 4, without a token, and the room's events are served while the lookup waits.
  rooms.HandleFrame(4, Hello(""), kNow);
  EXPECT_EQ(out[3]->Ops(), (std::vector<std::string>{"connected", "lobby"}));
  // Cleared so that the next check sees only what client 2's event brings.
  out[0]->frames.clear();
  rooms.HandleFrame(2, Request({{"op", "event"}, {"code", 7}}), kNow);
  EXPECT_EQ(out[0]->Ops(), (std::vector<std::string>{"event"}));
  EXPECT_FALSE(own.Run()) << "nothing is answered on the client's thread before the lookup ends";

  {
    std::lock_guard lock(gate_mutex);
    gate_open = true;
    gate_changed.notify_all();
  }
  // The wait covers the time the lookup's thread needs to hand over its result. One call then
  // answers the hello and all the frames held back.
  ASSERT_TRUE(own.Run(std::chrono::seconds(10)));
  // Client 3's own event brings it no frame, so the error for the refused text frame comes last.
  EXPECT_EQ(out[2]->Ops(), (std::vector<std::string>{"connected", "lobby", "joined", "error"}));
  EXPECT_EQ(json::from_cbor(out[2]->frames[0])["user"], "bob");
  EXPECT_EQ(json::from_cbor(out[2]->frames[3])["msg"], "text frames are not part of the protocol");
  EXPECT_EQ(out[0]->Ops(), (std::vector<std::string>{"event", "member_joined", "event"}))
      << "client 3's event, sent after its join, reaches the room after the join";
  for (auto& job : jobs) job.join();
}

// Runs `frames` (a hello's lookup done on another thread when `elsewhere`) and returns what the
// client got, the closes asked for last.
std::vector<std::string> Answers(const std::vector<Bytes>& frames, bool elsewhere) {
  ServerMetrics metrics;
  RoomService rooms(RoomLimits{}, metrics);
  rooms.SetAuthenticator(Owner);
  OwnThread own;
  if (elsewhere) {
    // This cache never knows a token, so each lookup takes the slow path. The job's thread is
    // joined before the call returns, which makes the run repeatable, yet the result still waits
    // for own.Run(). The frames sent after such a hello are therefore held back.
    rooms.SetSlowTokenLookups([](const std::string&) { return std::nullopt; },
                              [](std::function<void()> job) { std::thread(std::move(job)).join(); });
  }
  // The creator has no thread of its own in either mode. It holds the user "ann" and the room "r",
  // on which the cases rely for a user already active and a room to join.
  auto creator = std::make_shared<Recorder>();
  rooms.Open(1, creator);
  rooms.HandleFrame(1, Hello("ann-token"), kNow);
  rooms.HandleFrame(1, Request({{"op", "create"}, {"name", "r"}}), kNow);
  auto out = std::make_shared<Recorder>(elsewhere ? &own : nullptr);
  rooms.Open(2, out);
  for (const Bytes& frame : frames) rooms.HandleFrame(2, frame, kNow);
  // Repeated until nothing is left, since a frame that waited may itself be a hello that needs
  // another lookup.
  while (own.Run()) {
  }
  std::vector<std::string> answers;
  // Object keys are dumped in sorted order, so equal answers give equal text, and the list keeps
  // the order in which they arrived.
  for (const auto& f : out->frames) answers.push_back(json::from_cbor(f).dump());
  answers.insert(answers.end(), out->closes.begin(), out->closes.end());
  return answers;
}

// Each case runs once with the lookup in place and once elsewhere, and the two lists of answers
// must match in content and order.
TEST(HelloTokenLookupTest, EveryHelloIsAnsweredAsByTheLookupInPlace) {
  const Bytes join = Request({{"op", "join"}, {"id", 9}, {"name", "r"}});
  const struct {
    const char* what;
    std::vector<Bytes> frames;
  } cases[] = {
      {"a known token, then a join", {Hello("bob-token"), join}},
      {"the room's creator again: already active", {Hello("ann-token"), join}},
      {"an unknown token, then a good one", {Hello("forged"), join, Hello("bob-token", 2, "g", 2), join}},
      {"greeted twice", {Hello("bob-token"), Hello("ann-token", 2, "g", 2), join}},
      {"an unsupported version", {Hello("bob-token", 9)}},
      {"no game version", {Hello("bob-token", 2, ""), join}},
      {"protocol 1 ignores the token", {Hello("forged", 1), join}},
      {"a frame before the hello", {join, Hello("bob-token"), join}},
  };
  for (const auto& c : cases) {
    const auto in_place = Answers(c.frames, false);
    // Two empty lists would be equal too, so at least one answer is required first.
    EXPECT_GE(in_place.size(), 1u) << c.what;
    EXPECT_EQ(Answers(c.frames, true), in_place) << c.what;
  }
}

TEST(HelloTokenLookupTest, AClientThatSendsTooMuchWhileItsHelloWaitsIsClosed) {
  ServerMetrics metrics;
  RoomService rooms(RoomLimits{}, metrics);
  rooms.SetAuthenticator(Owner);
  std::vector<std::function<void()>> jobs;  // run when the test says
  rooms.SetSlowTokenLookups([](const std::string&) { return std::nullopt; },
                            [&](std::function<void()> job) { jobs.push_back(std::move(job)); });
  OwnThread own;
  auto out = std::make_shared<Recorder>(&own);
  rooms.Open(1, out);
  // The job is only stored, so this hello stays unanswered while the pings pile up behind it.
  rooms.HandleFrame(1, Hello("bob-token"), kNow);
  const Bytes ping = Request({{"op", "ping"}, {"t", 1}});
  for (int i = 0; i < 64; ++i) rooms.HandleFrame(1, ping, kNow);
  EXPECT_TRUE(out->closes.empty()) << "64 frames may wait";
  // The 65th waiting frame asks for the close; the 66th must not ask for it a second time.
  rooms.HandleFrame(1, ping, kNow);
  rooms.HandleFrame(1, ping, kNow);
  EXPECT_EQ(out->closes, (std::vector<std::string>{"1008 too many messages before the hello was answered"}));
  ASSERT_EQ(jobs.size(), 1u);
  std::thread(jobs[0]).join();
  // No wait is needed: the job's thread has been joined, so its result is already posted.
  ASSERT_TRUE(own.Run());
  const auto ops = out->Ops();
  // 2 + 64 frames: the two pings beyond the limit get no pong.
  ASSERT_EQ(ops.size(), 66u) << "connected, lobby and the pongs of the frames that waited";
  EXPECT_EQ(ops[0], "connected");
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "pong"), 64);
}

}  // namespace
}  // namespace pondra::server
