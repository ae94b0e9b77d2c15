#include "records/sqlite_store.h"

#include <chrono>
#include <stdexcept>

namespace pondra::server {

namespace {
constexpr std::size_t kMaxBatch = 1024;

// The top-rows indexes are on these expressions; a query uses one only when it names the
// expression exactly as the index does.
#define WINS "json_extract(body, '$.TotalWinningHands')"
#define LOGIN_TYPE "json_extract(body, '$.LoginType')"

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Creates the tables of a new file, or checks an existing file's version; version 0 is a file
// from before versions were written, whose tables are the same.
void CreateOrCheckSchema(sqlite3* db, const std::string& path) {
  SqliteStatement version_of(db, "PRAGMA user_version");
  const int64_t version = version_of.Step() == SQLITE_ROW ? version_of.Int(0) : 0;
  if (version != 0 && version != kStoreSchemaVersion) {
    throw std::runtime_error("database " + path + " has schema version " + std::to_string(version) +
                             "; this server uses version " + std::to_string(kStoreSchemaVersion));
  }
  ExecSql(db,
          "BEGIN IMMEDIATE;"
          "CREATE TABLE IF NOT EXISTS user_records (key TEXT PRIMARY KEY, body TEXT NOT NULL, "
          "updated_ms INTEGER NOT NULL) WITHOUT ROWID;"
          "CREATE INDEX IF NOT EXISTS user_records_by_wins ON user_records (" WINS " DESC, key);"
          "CREATE INDEX IF NOT EXISTS user_records_by_type_wins ON user_records (" LOGIN_TYPE ", " WINS " DESC, key);"
          "CREATE TABLE IF NOT EXISTS principals (key TEXT PRIMARY KEY, name TEXT UNIQUE, password_hash TEXT, "
          "created_ms INTEGER NOT NULL) WITHOUT ROWID;"
          "CREATE TABLE IF NOT EXISTS tokens (token_hash BLOB PRIMARY KEY, key TEXT NOT NULL, "
          "created_ms INTEGER NOT NULL) WITHOUT ROWID;"
          "PRAGMA user_version = 1;"
          "COMMIT");
  static_assert(kStoreSchemaVersion == 1, "the PRAGMA above writes the version");
}

std::string_view ColumnView(sqlite3_stmt* stmt, int column) {
  return {reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
          static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))};
}

RecordPage ReadPage(sqlite3* db, SqliteStatement& stmt) {
  RecordPage page;
  int rc = SQLITE_ROW;
  // Written straight from SQLite's buffers: a page is a thousand records.
  while ((rc = stmt.Step()) == SQLITE_ROW) AppendPageMember(page, ColumnView(stmt.get(), 0), ColumnView(stmt.get(), 1));
  if (rc != SQLITE_DONE) throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
  return page;
}
}  // namespace

SqliteStore::SqliteStore(const std::string& path) {
  write_db_ = OpenSqlite(path);
  CreateOrCheckSchema(write_db_.get(), path);
  identity_db_ = OpenSqlite(path);
  read_db_ = OpenSqlite(path);
  scan_db_ = OpenSqlite(path);
  writer_ = std::thread([this] { WriterLoop(); });
}

SqliteStore::~SqliteStore() {
  {
    std::lock_guard lock(queue_mutex_);
    stopping_ = true;
  }
  queue_cv_.notify_all();
  writer_.join();
}

std::optional<std::string> SqliteStore::Get(const std::string& key) {
  std::lock_guard lock(read_mutex_);
  SqliteStatement stmt(read_db_.get(), "SELECT body FROM user_records WHERE key = ?1");
  stmt.BindText(1, key);
  const int rc = stmt.Step();
  if (rc == SQLITE_ROW) return stmt.Text(0);
  // Only a finished search means "no record": a failed one must not read as one, or a client
  // would make a new record over the one it could not see.
  if (rc != SQLITE_DONE) throw std::runtime_error(std::string("record read: ") + sqlite3_errmsg(read_db_.get()));
  return std::nullopt;
}

RecordPage SqliteStore::CollectionPage(const std::string& after, std::size_t limit) {
  std::lock_guard lock(scan_mutex_);
  SqliteStatement stmt(scan_db_.get(), "SELECT key, body FROM user_records WHERE key > ?1 ORDER BY key LIMIT ?2");
  stmt.BindText(1, after);
  stmt.BindInt(2, static_cast<int64_t>(limit));
  return ReadPage(scan_db_.get(), stmt);
}

RecordPage SqliteStore::TopRows(const TopRowsQuery& query) {
  std::lock_guard lock(read_mutex_);
  if (query.login_type) {
    SqliteStatement stmt(read_db_.get(), "SELECT key, body FROM user_records WHERE " LOGIN_TYPE
                                         " = ?1 ORDER BY " WINS " DESC, key LIMIT ?2");
    stmt.BindText(1, *query.login_type);
    stmt.BindInt(2, static_cast<int64_t>(query.limit));
    return ReadPage(read_db_.get(), stmt);
  }
  SqliteStatement stmt(read_db_.get(), "SELECT key, body FROM user_records ORDER BY " WINS " DESC, key LIMIT ?1");
  stmt.BindInt(1, static_cast<int64_t>(query.limit));
  return ReadPage(read_db_.get(), stmt);
}

std::size_t SqliteStore::Count() {
  std::lock_guard lock(read_mutex_);
  SqliteStatement stmt(read_db_.get(), "SELECT count(*) FROM user_records");
  return stmt.Step() == SQLITE_ROW ? static_cast<std::size_t>(stmt.Int(0)) : 0;
}

void SqliteStore::Put(std::string key, std::string body, std::function<void(bool)> done) {
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back({std::move(key), std::move(body), std::move(done)});
  }
  queue_cv_.notify_one();
}

void SqliteStore::WriterLoop() {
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

bool SqliteStore::CommitBatch(std::deque<PendingPut>& batch) {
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
  } catch (const std::exception& e) {
    sqlite3_exec(write_db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    commit_failures_.fetch_add(1, std::memory_order_relaxed);
    NoteCommitFailure(failure_log_, batch.size(), e.what());
    return false;
  }
}

}  // namespace pondra::server

namespace pondra::server {

std::optional<AccountRow> SqliteStore::FindAccount(const std::string& name) {
  std::lock_guard lock(identity_mutex_);
  SqliteStatement find(identity_db_.get(), "SELECT key, password_hash FROM principals WHERE name = ?1");
  find.BindText(1, name);
  if (find.Step() != SQLITE_ROW) return std::nullopt;
  return AccountRow{find.Text(0), find.Text(1)};
}

bool SqliteStore::KeyTaken(const std::string& key) {
  std::lock_guard lock(identity_mutex_);
  SqliteStatement find(identity_db_.get(), "SELECT 1 FROM principals WHERE key = ?1");
  find.BindText(1, key);
  return find.Step() == SQLITE_ROW;
}

bool SqliteStore::InsertAccount(const std::string& key, const std::string& name, const std::string& password_hash,
                                int64_t now_ms) {
  std::lock_guard lock(identity_mutex_);
  SqliteStatement insert(identity_db_.get(),
                         "INSERT INTO principals (key, name, password_hash, created_ms) VALUES (?1, ?2, ?3, ?4) "
                         "ON CONFLICT DO NOTHING");
  insert.BindText(1, key);
  insert.BindText(2, name);
  insert.BindText(3, password_hash);
  insert.BindInt(4, now_ms);
  if (insert.Step() != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(identity_db_.get()));
  return sqlite3_changes(identity_db_.get()) == 1;
}

bool SqliteStore::InsertDevice(const std::string& key, int64_t now_ms) {
  std::lock_guard lock(identity_mutex_);
  SqliteStatement insert(identity_db_.get(),
                         "INSERT INTO principals (key, name, password_hash, created_ms) VALUES (?1, NULL, NULL, ?2) "
                         "ON CONFLICT DO NOTHING");
  insert.BindText(1, key);
  insert.BindInt(2, now_ms);
  if (insert.Step() != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(identity_db_.get()));
  return sqlite3_changes(identity_db_.get()) == 1;
}

void SqliteStore::InsertToken(const std::string& token_hash, const std::string& key, int64_t now_ms) {
  std::lock_guard lock(identity_mutex_);
  SqliteStatement insert(identity_db_.get(), "INSERT INTO tokens (token_hash, key, created_ms) VALUES (?1, ?2, ?3)");
  insert.BindBlob(1, token_hash.data(), static_cast<int>(token_hash.size()));
  insert.BindText(2, key);
  insert.BindInt(3, now_ms);
  if (insert.Step() != SQLITE_DONE) throw std::runtime_error("token insert failed");
}

void SqliteStore::DeleteExpiredTokens(const std::string& key, int64_t cutoff_ms) {
  std::lock_guard lock(identity_mutex_);
  SqliteStatement expired(identity_db_.get(),
                          "DELETE FROM tokens WHERE key = ?1 AND created_ms <= ?2 AND "
                          "EXISTS (SELECT 1 FROM principals WHERE key = ?1 AND name IS NOT NULL)");
  expired.BindText(1, key);
  expired.BindInt(2, cutoff_ms);
  expired.Step();
}

std::optional<TokenOwner> SqliteStore::FindTokenOwner(const std::string& token_hash, int64_t cutoff_ms) {
  std::lock_guard lock(identity_mutex_);
  SqliteStatement find(identity_db_.get(),
                       "SELECT p.key, p.name FROM tokens t JOIN principals p ON p.key = t.key "
                       "WHERE t.token_hash = ?1 AND (p.name IS NULL OR t.created_ms > ?2)");
  find.BindBlob(1, token_hash.data(), static_cast<int>(token_hash.size()));
  find.BindInt(2, cutoff_ms);
  if (find.Step() != SQLITE_ROW) return std::nullopt;
  TokenOwner owner{find.Text(0), std::nullopt};
  if (sqlite3_column_type(find.get(), 1) != SQLITE_NULL) owner.name = find.Text(1);
  return owner;
}

bool SqliteStore::DeleteToken(const std::string& token_hash) {
  std::lock_guard lock(identity_mutex_);
  SqliteStatement erase(identity_db_.get(), "DELETE FROM tokens WHERE token_hash = ?1");
  erase.BindBlob(1, token_hash.data(), static_cast<int>(token_hash.size()));
  return erase.Step() == SQLITE_DONE && sqlite3_changes(identity_db_.get()) == 1;
}

}  // namespace pondra::server
