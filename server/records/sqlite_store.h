#pragma once
// The store in one SQLite file (WAL, full synchronous commits). Record writes go through one
// writer thread that commits whatever is queued as a single transaction (group commit), so a
// write is acknowledged only once it is durable, yet many writers share one fsync. The writer
// hands a committed batch to a thread of its own for the answers and goes on to the next.
// Reads take one of a few connections of their own (WAL readers see the last commit and never
// wait for the writer), each with its statements prepared once.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "records/sqlite_handle.h"
#include "records/store.h"
#include "util/log_throttle.h"
#include "util/work_queue.h"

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
  uint64_t Commits() const override { return commits_.load(std::memory_order_relaxed); }
  void Put(std::string key, std::string body, std::function<void(bool)> done) override;

  std::optional<AccountRow> FindAccount(const std::string& name) override;
  bool KeyTaken(const std::string& key) override;
  bool InsertAccount(const std::string& key, const std::string& name, const std::string& password_hash, int64_t now_ms) override;
  bool InsertDevice(const std::string& key, int64_t now_ms) override;
  void InsertToken(const std::string& token_hash, const std::string& key, int64_t now_ms) override;
  void DeleteExpiredTokens(const std::string& key, int64_t cutoff_ms) override;
  std::vector<std::string> DeleteOldestTokens(const std::string& key, const std::string& kept_hash,
                                              std::size_t keep_others) override;
  std::optional<TokenOwner> FindTokenOwner(const std::string& token_hash, int64_t cutoff_ms) override;
  bool DeleteToken(const std::string& token_hash) override;

 private:
  struct PendingPut {
    std::string key;
    std::string body;
    std::function<void(bool)> done;
  };
  struct ReadConnection;
  struct IdentityConnection;
  struct WriteConnection;
  class ReadLease;
  ReadLease BorrowReader();
  std::optional<ReadLease> BorrowFreeReader();  // none when every read connection is busy
  static std::optional<std::string> ReadRecord(ReadConnection& reader, const std::string& key);
  void WriterLoop();
  bool CommitBatch(const std::vector<PendingPut>& batch);

  std::vector<std::unique_ptr<ReadConnection>> readers_;
  std::mutex scan_mutex_;
  SqliteDb scan_db_;
  std::mutex identity_mutex_;
  std::unique_ptr<IdentityConnection> identity_;
  std::atomic<uint64_t> commit_failures_{0};
  std::atomic<uint64_t> commits_{0};
  LogThrottle failure_log_;
  std::unique_ptr<WriteConnection> write_;
  std::mutex queue_mutex_;
  std::condition_variable queue_cv_;
  std::vector<PendingPut> queue_;
  bool writer_waiting_ = false;  // asleep on queue_cv_: only then does a Put wake it
  bool stopping_ = false;
  std::unique_ptr<WorkQueue> answers_;  // runs the `done` of committed batches
  std::thread writer_;
};

}  // namespace pondra::server
