#pragma once
// The store in PostgreSQL, shared by any number of pondra-server nodes. Record writes go to
// writer connections by key (one key always on the same writer, so its writes commit in the
// order they came); each writer commits what is queued for it as one statement, so a write is
// acknowledged only once PostgreSQL has committed it (synchronous commit) while many writes
// share one WAL flush. Reads use a small pool of connections of their own.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "records/pg_handle.h"
#include "records/store.h"
#include "util/log_throttle.h"

namespace pondra::server {

class PostgresStore final : public Store {
 public:
  // Connects, then creates the schema in an empty database or checks its version; throws
  // std::runtime_error saying which.
  explicit PostgresStore(const std::string& address);
  ~PostgresStore() override;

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
  struct Writer {
    PgConn conn;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<PendingPut> queue;
    bool stopping = false;
    std::thread thread;
  };
  void WriterLoop(Writer& writer);
  bool CommitBatch(Writer& writer, std::deque<PendingPut>& batch);

  std::string address_;
  PgPool reads_;
  std::mutex scan_mutex_;
  PgConn scan_conn_;
  std::vector<std::unique_ptr<Writer>> writers_;
  std::atomic<uint64_t> commit_failures_{0};
  std::atomic<uint64_t> commits_{0};
  LogThrottle failure_log_;
};

}  // namespace pondra::server
