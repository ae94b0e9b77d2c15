#pragma once
// The user-record collection in SQLite (WAL, full synchronous commits). Writes go through one
// writer thread that commits whatever is queued as a single transaction (group commit), so a
// write is acknowledged only once it is durable, yet many writers share one fsync.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "records/sqlite_handle.h"

namespace pondra::server {

class RecordStore {
 public:
  explicit RecordStore(const std::string& path);  // throws std::runtime_error
  ~RecordStore();                                 // commits what is queued, then stops
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  std::optional<std::string> Get(const std::string& key);  // the stored canonical body
  std::string CollectionJson();  // {"key":record,...} ordered by key, or null when empty
  std::size_t Count();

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
  SqliteDb write_db_;
  std::mutex queue_mutex_;
  std::condition_variable queue_cv_;
  std::deque<PendingPut> queue_;
  bool stopping_ = false;
  std::thread writer_;
};

}  // namespace pondra::server
