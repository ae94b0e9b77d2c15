#pragma once
// A few threads for slow work that clients ask for by the piece (password hashing), taken in
// turns by key (a client address): each key with work waiting gets one piece done before any
// key gets its next, so a client that queues many pieces delays the others by one piece each,
// not by all of its own. One piece at a time per take: the pieces are slow, the lock is not.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace pondra::server {

class FairWorkQueue {
 public:
  explicit FairWorkQueue(int threads) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
  }
  ~FairWorkQueue() {  // finishes what is queued, then joins
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
  }
  FairWorkQueue(const FairWorkQueue&) = delete;
  FairWorkQueue& operator=(const FairWorkQueue&) = delete;

  void Post(const std::string& key, std::function<void()> work) {
    {
      std::lock_guard lock(mutex_);
      auto& waiting = by_key_[key];
      if (waiting.empty()) turns_.push_back(key);
      waiting.push_back(std::move(work));
    }
    cv_.notify_one();
  }

 private:
  void Run() {
    while (true) {
      std::function<void()> work;
      {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return stopping_ || !turns_.empty(); });
        if (turns_.empty()) return;
        const std::string key = std::move(turns_.front());
        turns_.pop_front();
        const auto it = by_key_.find(key);
        work = std::move(it->second.front());
        it->second.pop_front();
        if (it->second.empty()) {
          by_key_.erase(it);
        } else {
          turns_.push_back(key);  // its next piece waits for every other key's turn
        }
      }
      work();
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::unordered_map<std::string, std::deque<std::function<void()>>> by_key_;
  std::deque<std::string> turns_;  // keys with work waiting, in the order of their turns
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace pondra::server
