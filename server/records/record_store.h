#pragma once
// The user-record collection in SQLite (WAL, full synchronous commits). Writes go through one
// writer thread that commits whatever is queued as a single transaction (group commit), so a
// write is acknowledged only once it is durable, yet many writers share one fsync.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "records/sqlite_handle.h"
#include "util/log_throttle.h"

namespace pondra::server {

class RecordStore {
 public:
  explicit RecordStore(const std::string& path);  // throws std::runtime_error
  ~RecordStore();                                 // commits what is queued, then stops
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  struct Page {
    std::string members;  // `"key":record` JSON object members, joined by commas
    std::size_t rows = 0;
    std::string last_key;
  };

  std::optional<std::string> Get(const std::string& key);  // the stored canonical body
  // Up to `limit` records whose keys sort after `after` (byte order), in key order. Reads on a
  // connection of its own, so a long walk through the collection never holds up Get.
  Page CollectionPage(const std::string& after, std::size_t limit);
  std::size_t Count();
  uint64_t CommitFailures() const { return commit_failures_.load(std::memory_order_relaxed); }

  // `done(true)` runs on the writer thread once the record is committed, `done(false)` if the
  // commit failed (nothing of that batch is stored).
  void Put(std::string key, std::string body, std::function<void(bool)> done);

 private:
  struct PendingPut {
    std::string key;
    std::string body;
    std::function<void(bool)> done;
  };
  void WriterLoop();
  bool CommitBatch(std::deque<PendingPut>& batch);

  std::mutex read_mutex_;
  SqliteDb read_db_;
  std::mutex scan_mutex_;
  SqliteDb scan_db_;
  std::atomic<uint64_t> commit_failures_{0};
  LogThrottle failure_log_;
  SqliteDb write_db_;
  std::mutex queue_mutex_;
  std::condition_variable queue_cv_;
  std::deque<PendingPut> queue_;
  bool stopping_ = false;
  std::thread writer_;
};

}  // namespace pondra::server
