#include "records/record_store.h"

#include <chrono>
#include <nlohmann/json.hpp>

namespace pondra::server {

namespace {
constexpr std::size_t kMaxBatch = 1024;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}
}  // namespace

RecordStore::RecordStore(const std::string& path) {
  write_db_ = OpenSqlite(path);
  ExecSql(write_db_.get(),
          "CREATE TABLE IF NOT EXISTS user_records (key TEXT PRIMARY KEY, body TEXT NOT NULL, "
          "updated_ms INTEGER NOT NULL) WITHOUT ROWID");
  read_db_ = OpenSqlite(path);
  writer_ = std::thread([this] { WriterLoop(); });
}

RecordStore::~RecordStore() {
  {
    std::lock_guard lock(queue_mutex_);
    stopping_ = true;
  }
  queue_cv_.notify_all();
  writer_.join();
}

std::optional<std::string> RecordStore::Get(const std::string& key) {
  std::lock_guard lock(read_mutex_);
  SqliteStatement stmt(read_db_.get(), "SELECT body FROM user_records WHERE key = ?1");
  stmt.BindText(1, key);
  if (stmt.Step() == SQLITE_ROW) return stmt.Text(0);
  return std::nullopt;
}

std::string RecordStore::CollectionJson() {
  std::lock_guard lock(read_mutex_);
  SqliteStatement stmt(read_db_.get(), "SELECT key, body FROM user_records ORDER BY key");
  std::string out;
  while (stmt.Step() == SQLITE_ROW) {
    out += out.empty() ? '{' : ',';
    out += nlohmann::json(stmt.Text(0)).dump();
    out += ':';
    out += stmt.Text(1);
  }
  return out.empty() ? "null" : out + '}';
}

std::size_t RecordStore::Count() {
  std::lock_guard lock(read_mutex_);
  SqliteStatement stmt(read_db_.get(), "SELECT count(*) FROM user_records");
  return stmt.Step() == SQLITE_ROW ? static_cast<std::size_t>(stmt.Int(0)) : 0;
}

void RecordStore::Put(std::string key, std::string body, std::function<void(bool)> done) {
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back({std::move(key), std::move(body), std::move(done)});
  }
  queue_cv_.notify_one();
}

void RecordStore::WriterLoop() {
  while (true) {
    std::deque<PendingPut> batch;
    {
      std::unique_lock lock(queue_mutex_);
      queue_cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and everything is committed
      while (!queue_.empty() && batch.size() < kMaxBatch) {
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
    }
    const bool ok = CommitBatch(batch);
    for (auto& put : batch) {
      if (put.done) put.done(ok);
    }
  }
}

bool RecordStore::CommitBatch(std::deque<PendingPut>& batch) {
  try {
    ExecSql(write_db_.get(), "BEGIN IMMEDIATE");
    SqliteStatement stmt(write_db_.get(),
                         "INSERT INTO user_records (key, body, updated_ms) VALUES (?1, ?2, ?3) "
                         "ON CONFLICT(key) DO UPDATE SET body = excluded.body, updated_ms = excluded.updated_ms");
    const int64_t now = NowMs();
    for (const auto& put : batch) {
      stmt.BindText(1, put.key);
      stmt.BindText(2, put.body);
      stmt.BindInt(3, now);
      if (stmt.Step() != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(write_db_.get()));
      stmt.Reset();
    }
    ExecSql(write_db_.get(), "COMMIT");
    return true;
  } catch (const std::exception&) {
    sqlite3_exec(write_db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
}

}  // namespace pondra::server
