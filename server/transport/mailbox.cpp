#include "transport/mailbox.h"

#include <boost/asio/post.hpp>
#include <chrono>
#include <thread>

#include "transport/websocket_session.h"

namespace pondra::server {

namespace {
constexpr std::chrono::milliseconds kLongestTurn{4};
}  // namespace

void Mailbox::Enlist(std::shared_ptr<WebSocketSession> session) {
  bool post = false;
  {
    std::lock_guard lock(mutex_);
    ready_.push_back(std::move(session));
    post = !posted_;
    posted_ = true;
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
  writing_.swap(due_writes_);
  for (auto& session : writing_) session->WriteQueued();
  writing_.clear();
}

void Mailbox::RunTurns(int turn_pause_us) {
  using Clock = std::chrono::steady_clock;
  const auto pause = std::chrono::microseconds(turn_pause_us);
  while (!io_.stopped()) {
    if (io_.run_one() == 0) break;  // blocks until there is something to do
    // Under load there is always another read ready: a turn ends after a while all the same,
    // or nothing would ever be written.
    const auto turn_start = Clock::now();
    const auto turn_end = turn_start + kLongestTurn;
    while (io_.poll_one() > 0 && Clock::now() < turn_end) {
    }
    EndTurn();
    if (pause.count() > 0) {
      const auto next = turn_start + pause;
      if (Clock::now() < next) std::this_thread::sleep_until(next);
    }
  }
  due_writes_.clear();
}

}  // namespace pondra::server
