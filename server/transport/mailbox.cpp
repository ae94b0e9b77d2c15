#include "transport/mailbox.h"

#include <boost/asio/post.hpp>
#include <chrono>
#include <thread>

#include "transport/websocket_session.h"

namespace pondra::server {

namespace {
constexpr std::chrono::milliseconds kLongestTurn{4};
// The mailbox whose turn this thread is running handlers of, if any.
thread_local Mailbox* running_turn = nullptr;
}  // namespace

// An enlistment from the thread's own handlers waits for the end of the turn, which delivers
// it without a handler of its own (a handler posted from a handler queues behind the reactor,
// and would cost one more look at the sockets per incoming event).
void Mailbox::Enlist(std::shared_ptr<WebSocketSession> session) {
  bool post = false;
  {
    std::lock_guard lock(mutex_);
    ready_.push_back(std::move(session));
    if (running_turn != this) {
      post = !posted_;
      posted_ = true;
    }
  }
  if (post) boost::asio::post(io_, [this] { Deliver(); });
}

void Mailbox::Deliver() {
  {
    std::lock_guard lock(mutex_);
    delivering_.swap(ready_);
    posted_ = false;
  }
  for (auto& session : delivering_) session->Flush(*this);
  delivering_.clear();
}

// Writes may queue further writes (a session whose write completed at once and that has more);
// those wait for the next turn.
void Mailbox::EndTurn() {
  Deliver();
  writing_.swap(due_writes_);
  for (auto& session : writing_) session->WriteQueued();
  writing_.clear();
}

void Mailbox::RunTurns(int turn_pause_us) {
  using Clock = std::chrono::steady_clock;
  const auto pause = std::chrono::microseconds(turn_pause_us);
  while (!io_.stopped()) {
    running_turn = this;
    if (io_.run_one() == 0) {  // blocks until there is something to do
      running_turn = nullptr;
      break;
    }
    // Under load there is always another read ready: a turn ends after a while all the same,
    // or nothing would ever be written.
    const auto turn_start = Clock::now();
    const auto turn_end = turn_start + kLongestTurn;
    while (io_.poll_one() > 0 && Clock::now() < turn_end) {
    }
    running_turn = nullptr;
    EndTurn();
    if (pause.count() > 0) {
      const auto next = turn_start + pause;
      if (Clock::now() < next) std::this_thread::sleep_until(next);
    }
  }
  due_writes_.clear();
}

}  // namespace pondra::server
