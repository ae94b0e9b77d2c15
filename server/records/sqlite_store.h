#pragma once
// The store in one SQLite file (WAL, full synchronous commits). Record writes go through one
// writer thread that commits whatever is queued as a single transaction (group commit), so a
// write is acknowledged only once it is durable, yet many writers share one fsync.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "records/sqlite_handle.h"
#include "records/store.h"
#include "util/log_throttle.h"

namespace pondra::server {

class SqliteStore final : public Store {
 public:
  explicit SqliteStore(const std::string& path);  // throws std::runtime_error
  ~SqliteStore() override;

  std::optional<std::string> Get(const std::string& key) override;
  RecordPage CollectionPage(const std::string& after, std::size_t limit) override;
  RecordPage TopRows(const TopRowsQuery& query) override;
  std::size_t Count() override;
  uint64_t CommitFailures() const override { return commit_failures_.load(std::memory_order_relaxed); }
  void Put(std::string key, std::string body, std::function<void(bool)> done) override;

  std::optional<AccountRow> FindAccount(const std::string& name) override;
  bool KeyTaken(const std::string& key) override;
  bool InsertAccount(const std::string& key, const std::string& name, const std::string& password_hash,
                     int64_t now_ms) override;
  bool InsertDevice(const std::string& key, int64_t now_ms) override;
  void InsertToken(const std::string& token_hash, const std::string& key, int64_t now_ms) override;
  void DeleteExpiredTokens(const std::string& key, int64_t cutoff_ms) override;
  std::optional<TokenOwner> FindTokenOwner(const std::string& token_hash, int64_t cutoff_ms) override;
  bool DeleteToken(const std::string& token_hash) override;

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
  std::mutex identity_mutex_;
  SqliteDb identity_db_;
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
