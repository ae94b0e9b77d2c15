/*
 * Keeps user records in one SQLite table through three connections, for writes, for single reads
 * and for page walks. Put appends to a queue, and the writer thread commits up to a full batch in
 * one transaction before calling back with the result. Each read connection has its own mutex, so
 * a page walk and a Get do not wait for each other's lock. The write connection has none, because
 * after construction only the writer thread uses it.
 */
#include "records/record_store.h"

#include <spdlog/spdlog.h>

#include <chrono>

namespace pondra::server {

namespace {
constexpr std::size_t kMaxBatch = 1024;

// Keys hold no control characters (see DecodeRecordKey), but any that came would be escaped.
void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[(c >> 4) & 0xF];
      out += kHex[c & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}
}  // namespace

// The table is made before anything can query it, and the thread starts last because it uses
// write_db_ and the queue at once.
RecordStore::RecordStore(const std::string& path) {
  write_db_ = OpenSqlite(path);
  ExecSql(write_db_.get(),
          "CREATE TABLE IF NOT EXISTS user_records (key TEXT PRIMARY KEY, body TEXT NOT NULL, "
          "updated_ms INTEGER NOT NULL) WITHOUT ROWID");
  read_db_ = OpenSqlite(path);
  scan_db_ = OpenSqlite(path);
  writer_ = std::thread([this] { WriterLoop(); });
}

// The flag is set under the mutex so the writer cannot miss it on its way to sleep. The writer
// leaves only with an empty queue, so the join waits for the remaining commits and their
// callbacks.
RecordStore::~RecordStore() {
  {
    std::lock_guard lock(queue_mutex_);
    stopping_ = true;
  }
  queue_cv_.notify_all();
  writer_.join();
}

std::optional<std::string> RecordStore::Get(const std::string& key) {
  // Shared with Count, as both use read_db_. The statement is declared after the lock and so is
  // finalized before the lock is released.
  std::lock_guard lock(read_mutex_);
  SqliteStatement stmt(read_db_.get(), "SELECT body FROM user_records WHERE key = ?1");
  stmt.BindText(1, key);
  if (stmt.Step() == SQLITE_ROW) return stmt.Text(0);
  return std::nullopt;
}

RecordStore::Page RecordStore::CollectionPage(const std::string& after, std::size_t limit) {
  std::lock_guard lock(scan_mutex_);
  SqliteStatement stmt(scan_db_.get(), "SELECT key, body FROM user_records WHERE key > ?1 ORDER BY key LIMIT ?2");
  stmt.BindText(1, after);
  stmt.BindInt(2, static_cast<int64_t>(limit));
  Page page;
  int rc = SQLITE_ROW;
  while ((rc = stmt.Step()) == SQLITE_ROW) {
    // Written straight from SQLite's buffers: a page is a thousand records.
    const std::string_view key(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0)),
                               static_cast<std::size_t>(sqlite3_column_bytes(stmt.get(), 0)));
    const std::string_view body(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 1)),
                                static_cast<std::size_t>(sqlite3_column_bytes(stmt.get(), 1)));
    // The old row count is tested, so the first record gets no comma. Two records give
    // "a":{...},"b":{...} with no outer braces, which are left to the caller.
    if (page.rows++) page.members += ',';
    AppendJsonString(page.members, key);
    page.members += ':';
    // The body goes in as it is, without quoting, so a stored body has to be valid JSON for the
    // page to be.
    page.members += body;
    page.last_key.assign(key);  // reuses its buffer
  }
  // Without this check a read that failed half way would look like a short last page, and a walk
  // would end early.
  if (rc != SQLITE_DONE) throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(scan_db_.get()));
  return page;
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
    // Runs without the mutex, so Put never waits for the disk, and what arrives now shares the
    // next transaction.
    const bool ok = CommitBatch(batch);
    for (auto& put : batch) {
      if (put.done) put.done(ok);
    }
  }
}

bool RecordStore::CommitBatch(std::deque<PendingPut>& batch) {
  try {
    // Takes SQLite's write lock at the start, so a busy database shows up here and not after some
    // rows are written.
    ExecSql(write_db_.get(), "BEGIN IMMEDIATE");
    SqliteStatement stmt(write_db_.get(),
                         "INSERT INTO user_records (key, body, updated_ms) VALUES (?1, ?2, ?3) "
                         "ON CONFLICT(key) DO UPDATE SET body = excluded.body, updated_ms = excluded.updated_ms");
    const int64_t now = NowMs();
    // Rows go in queue order, so when a key occurs twice the later body replaces the earlier one.
    for (const auto& put : batch) {
      stmt.BindText(1, put.key);
      stmt.BindText(2, put.body);
      stmt.BindInt(3, now);
      if (stmt.Step() != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(write_db_.get()));
      // A stepped statement must be reset before it can take new values.
      stmt.Reset();
    }
    ExecSql(write_db_.get(), "COMMIT");
    return true;
  } catch (const std::exception& e) {
    // Called directly and not through ExecSql, which would throw from inside the handler, for
    // instance when BEGIN itself failed and there is nothing to roll back.
    sqlite3_exec(write_db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    commit_failures_.fetch_add(1, std::memory_order_relaxed);
    uint64_t folded = 0;
    if (failure_log_.Allow(folded)) {
      spdlog::error("record commit failed, {} writes not stored (answered 503): {}{}", batch.size(), e.what(),
                    folded ? fmt::format(" ({} more failed commits since the last line)", folded) : std::string());
    }
    return false;
  }
}

}  // namespace pondra::server
