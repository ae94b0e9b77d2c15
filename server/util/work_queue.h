#pragma once
// A few threads for slow work (password hashing, database reads) that must not hold up the
// network threads. A thread takes its share of what is queued in one go, and a Post wakes a
// thread only when one is asleep, so a busy queue costs few lock hand-overs and no wake-ups.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pondra::server {

class WorkQueue {
 public:
  explicit WorkQueue(int threads) : share_divisor_(threads > 0 ? static_cast<std::size_t>(threads) : 1) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
  }
  ~WorkQueue() {  // finishes what is queued, then joins
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
  }
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

  void Post(std::function<void()> work) {
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      work_.push_back(std::move(work));
      wake = sleeping_ > 0;
    }
    if (wake) cv_.notify_one();
  }

 private:
  void Run() {
    std::vector<std::function<void()>> taken;
    while (true) {
      {
        std::unique_lock lock(mutex_);
        while (!stopping_ && work_.empty()) {
          ++sleeping_;
          cv_.wait(lock);
          --sleeping_;
        }
        if (work_.empty()) return;
        // Its share: the others take theirs, so no job waits behind a long one needlessly.
        const std::size_t share = (work_.size() + share_divisor_ - 1) / share_divisor_;
        for (std::size_t i = 0; i < share; ++i) {
          taken.push_back(std::move(work_.front()));
          work_.pop_front();
        }
        if (!work_.empty() && sleeping_ > 0) cv_.notify_one();
      }
      for (auto& work : taken) work();
      taken.clear();
    }
  }
  const std::size_t share_divisor_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> work_;
  int sleeping_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace pondra::server
