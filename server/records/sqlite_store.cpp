#include "records/sqlite_store.h"

#include <chrono>
#include <stdexcept>

namespace pondra::server {

namespace {
// The most puts in one transaction, which bounds how long a commit holds SQLite's write lock and
// how many writes fail together.
constexpr std::size_t kMaxBatch = 1024;
// Read connections: as many as the server's record-read threads, so none waits for another.
constexpr std::size_t kReadConnections = 4;
// Readers map the file: a page found there costs no read call (256 MiB of address space each).
constexpr const char* kReaderPragmas = "PRAGMA mmap_size=268435456";

// The top-rows indexes are on these expressions; a query uses one only when it names the
// expression exactly as the index does.
#define WINS "json_extract(body, '$.TotalWinningHands')"
// json_extract returns a JSON number as an SQL number, so win counts sort as numbers without a
// cast; a login type comes back as plain text without quotes.
#define LOGIN_TYPE "json_extract(body, '$.LoginType')"

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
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
          "CREATE INDEX IF NOT EXISTS user_records_by_wins ON user_records (" WINS
          " DESC, key);"
          "CREATE INDEX IF NOT EXISTS user_records_by_type_wins ON user_records (" LOGIN_TYPE ", " WINS
          " DESC, key);"
          "CREATE TABLE IF NOT EXISTS principals (key TEXT PRIMARY KEY, name TEXT UNIQUE, password_hash TEXT, "
          "created_ms INTEGER NOT NULL) WITHOUT ROWID;"
          "CREATE TABLE IF NOT EXISTS tokens (token_hash BLOB PRIMARY KEY, key TEXT NOT NULL, "
          "created_ms INTEGER NOT NULL) WITHOUT ROWID;"
          // An account's tokens by age: expired and surplus ones are dropped at each login.
          "CREATE INDEX IF NOT EXISTS tokens_by_key ON tokens (key, created_ms);"
          "PRAGMA user_version = 1;"
          "COMMIT");
  static_assert(kStoreSchemaVersion == 1, "the PRAGMA above writes the version");
}

// The view points at SQLite's buffer and holds only until the statement is stepped or reset.
// Braces evaluate left to right, so the text call, which may convert the value, comes before its
// length is read.
std::string_view ColumnView(sqlite3_stmt* stmt, int column) {
  return {reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
          static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))};
}

// The caller binds the parameters and resets the statement afterwards. Column 0 must be the key
// and column 1 the body. An error part way throws, so a cut-off result is not taken for a complete
// page.
RecordPage ReadPage(sqlite3* db, SqliteStatement& stmt) {
  RecordPage page;
  int rc = SQLITE_ROW;
  // Written straight from SQLite's buffers: a page is a thousand records.
  while ((rc = stmt.Step()) == SQLITE_ROW) AppendPageMember(page, ColumnView(stmt.get(), 0), ColumnView(stmt.get(), 1));
  if (rc != SQLITE_DONE) throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
  return page;
}
}  // namespace

// Every statement a reader runs, prepared once on its own connection.
struct SqliteStore::ReadConnection {
  explicit ReadConnection(const std::string& path) : db(OpenSqlite(path)) { ExecSql(db.get(), kReaderPragmas); }
  std::mutex mutex;
  SqliteDb db;
  SqliteStatement get{db.get(), "SELECT body FROM user_records WHERE key = ?1"};
  SqliteStatement top{db.get(), "SELECT key, body FROM user_records ORDER BY " WINS " DESC, key LIMIT ?1"};
  SqliteStatement top_of_type{
      db.get(), "SELECT key, body FROM user_records WHERE " LOGIN_TYPE " = ?1 ORDER BY " WINS " DESC, key LIMIT ?2"};
  SqliteStatement count{db.get(), "SELECT count(*) FROM user_records"};
  SqliteStatement token_owner{db.get(),
                              "SELECT p.key, p.name, t.created_ms FROM tokens t JOIN principals p ON p.key = t.key "
                              "WHERE t.token_hash = ?1 AND (p.name IS NULL OR t.created_ms > ?2)"};
  SqliteStatement find_account{db.get(), "SELECT key, password_hash FROM principals WHERE name = ?1"};
  SqliteStatement key_taken{db.get(), "SELECT 1 FROM principals WHERE key = ?1"};
};

struct SqliteStore::IdentityConnection {
  explicit IdentityConnection(const std::string& path) : db(OpenSqlite(path)) {}
  SqliteDb db;
  SqliteStatement insert_account{db.get(),
                                 "INSERT INTO principals (key, name, password_hash, created_ms) VALUES (?1, ?2, ?3, ?4) "
                                 "ON CONFLICT DO NOTHING"};
  SqliteStatement insert_device{db.get(),
                                "INSERT INTO principals (key, name, password_hash, created_ms) VALUES (?1, NULL, NULL, ?2) "
                                "ON CONFLICT DO NOTHING"};
  // An account's tokens get distinct times, later ones later, so that "the oldest" is never a
  // tie between logins of the same millisecond.
  SqliteStatement insert_token{db.get(),
                               "INSERT INTO tokens (token_hash, key, created_ms) VALUES (?1, ?2, "
                               "max(?3, coalesce((SELECT max(created_ms) + 1 FROM tokens WHERE key = ?2), ?3)))"};
  SqliteStatement delete_expired{db.get(),
                                 "DELETE FROM tokens WHERE key = ?1 AND created_ms <= ?2 AND "
                                 "EXISTS (SELECT 1 FROM principals WHERE key = ?1 AND name IS NOT NULL)"};
  SqliteStatement delete_token{db.get(), "DELETE FROM tokens WHERE token_hash = ?1"};
  SqliteStatement delete_oldest{db.get(),
                                "DELETE FROM tokens WHERE token_hash IN (SELECT token_hash FROM tokens WHERE key = ?1 "
                                "AND token_hash <> ?2 ORDER BY created_ms DESC, token_hash LIMIT -1 OFFSET ?3) "
                                "RETURNING token_hash"};
};

// Takes a handle that is already open, because the upsert can be prepared only after the schema
// exists. Once the writer thread runs, it alone uses this connection, so there is no lock.
struct SqliteStore::WriteConnection {
  explicit WriteConnection(SqliteDb opened) : db(std::move(opened)) {}
  SqliteDb db;
  SqliteStatement begin{db.get(), "BEGIN IMMEDIATE"};
  SqliteStatement upsert{db.get(),
                         "INSERT INTO user_records (key, body, updated_ms) VALUES (?1, ?2, ?3) "
                         "ON CONFLICT(key) DO UPDATE SET body = excluded.body, updated_ms = excluded.updated_ms"};
  SqliteStatement commit{db.get(), "COMMIT"};
};

// A read connection held for one call.
class SqliteStore::ReadLease {
 public:
  ReadLease(ReadConnection& connection, std::unique_lock<std::mutex> lock) : connection_(connection), lock_(std::move(lock)) {}
  ReadConnection* operator->() const { return &connection_; }
  ReadConnection& operator*() const { return connection_; }

 private:
  ReadConnection& connection_;
  std::unique_lock<std::mutex> lock_;
};

namespace {
// Each thread starts at a read connection of its own, so threads seldom try the same one first.
std::size_t HomeReader() {
  // Threads are numbered as they first ask, and the callers take the number modulo the pool size:
  // with four connections, threads 0 to 4 start at 0, 1, 2, 3 and 0.
  static std::atomic<std::size_t> next_thread{0};
  thread_local const std::size_t home = next_thread.fetch_add(1, std::memory_order_relaxed);
  return home;
}
}  // namespace

// Tries each connection once without waiting, from the thread's own onwards: home 2 of 4 goes 2,
// 3, 0, 1. An empty result means each was busy when tried, not that it still is.
std::optional<SqliteStore::ReadLease> SqliteStore::BorrowFreeReader() {
  const std::size_t home = HomeReader();
  const std::size_t n = readers_.size();
  for (std::size_t i = 0; i < n; ++i) {
    ReadConnection& candidate = *readers_[(home + i) % n];
    std::unique_lock lock(candidate.mutex, std::try_to_lock);
    if (lock.owns_lock()) return ReadLease(candidate, std::move(lock));
  }
  return std::nullopt;
}

SqliteStore::ReadLease SqliteStore::BorrowReader() {
  // The first free connection; its own only when all are busy.
  if (auto free = BorrowFreeReader()) return std::move(*free);
  // Waiting on its own connection spreads blocked threads over the pool. The thread then stays
  // with that one even if another is freed sooner.
  ReadConnection& own = *readers_[HomeReader() % readers_.size()];
  return ReadLease(own, std::unique_lock(own.mutex));
}

// The order matters: the schema is committed before the identity and read connections prepare
// statements on its tables, and the writer thread starts last because it uses write_ and answers_
// straight away.
SqliteStore::SqliteStore(const std::string& path) {
  SqliteDb write_db = OpenSqlite(path);
  CreateOrCheckSchema(write_db.get(), path);
  write_ = std::make_unique<WriteConnection>(std::move(write_db));
  identity_ = std::make_unique<IdentityConnection>(path);
  for (std::size_t i = 0; i < kReadConnections; ++i) readers_.push_back(std::make_unique<ReadConnection>(path));
  scan_db_ = OpenSqlite(path);
  answers_ = std::make_unique<WorkQueue>(1);
  writer_ = std::thread([this] { WriterLoop(); });
}

// The writer commits what is still queued before it exits, and it posts to answers_, so that queue
// may go only after the join. Callbacks can therefore still run during destruction.
SqliteStore::~SqliteStore() {
  {
    std::lock_guard lock(queue_mutex_);
    stopping_ = true;
  }
  queue_cv_.notify_all();
  writer_.join();
  answers_.reset();  // answers every committed batch, then stops
}

std::optional<std::string> SqliteStore::Get(const std::string& key) {
  auto reader = BorrowReader();
  return ReadRecord(*reader, key);
}

std::optional<std::string> SqliteStore::ReadRecord(ReadConnection& reader, const std::string& key) {
  // Resets the statement on every way out, the throw below included, so the next borrower of this
  // connection finds it ready to bind.
  StatementUse stmt(reader.get);
  stmt->BindText(1, key);
  const int rc = stmt->Step();
  if (rc == SQLITE_ROW) return stmt->Text(0);
  // Only a finished search means "no record": a failed one must not read as one, or a client
  // would make a new record over the one it could not see.
  if (rc != SQLITE_DONE) throw std::runtime_error(std::string("record read: ") + sqlite3_errmsg(reader.db.get()));
  return std::nullopt;
}

// Uses a connection outside the read pool, so a long walk takes no lease from Get. The next page
// is asked for with the last key of this one: after "b" with a limit of 2, keys a to e give c and
// d.
RecordPage SqliteStore::CollectionPage(const std::string& after, std::size_t limit) {
  std::lock_guard lock(scan_mutex_);
  SqliteStatement stmt(scan_db_.get(), "SELECT key, body FROM user_records WHERE key > ?1 ORDER BY key LIMIT ?2");
  stmt.BindText(1, after);
  stmt.BindInt(2, static_cast<int64_t>(limit));
  return ReadPage(scan_db_.get(), stmt);
}

RecordPage SqliteStore::TopRows(const TopRowsQuery& query) {
  auto reader = BorrowReader();
  if (query.login_type) {
    // Only this branch's statement is used and reset. It must be gone before the lease is, which
    // the order of declaration sees to.
    StatementUse stmt(reader->top_of_type);
    stmt->BindText(1, *query.login_type);
    stmt->BindInt(2, static_cast<int64_t>(query.limit));
    return ReadPage(reader->db.get(), *stmt);
  }
  StatementUse stmt(reader->top);
  stmt->BindInt(1, static_cast<int64_t>(query.limit));
  return ReadPage(reader->db.get(), *stmt);
}

std::size_t SqliteStore::Count() {
  auto reader = BorrowReader();
  StatementUse stmt(reader->count);
  return stmt->Step() == SQLITE_ROW ? static_cast<std::size_t>(stmt->Int(0)) : 0;
}

// Returns as soon as the write is queued. The callback runs later, after the commit has succeeded
// or failed, on the answering queue and not on the caller's thread.
void SqliteStore::Put(std::string key, std::string body, std::function<void(bool)> done) {
  bool wake = false;
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back({std::move(key), std::move(body), std::move(done)});
    // Only a sleeping writer needs a signal. If ten puts arrive while it waits, the first clears
    // the flag and notifies, and the other nine skip the call. A writer busy committing looks at
    // the queue again under this mutex before it sleeps, so it misses nothing.
    wake = writer_waiting_;
    writer_waiting_ = false;  // one wake-up is enough for everything queued until it runs
  }
  // Signalled after the mutex is released, so the writer does not wake only to block on it.
  if (wake) queue_cv_.notify_one();
}

void SqliteStore::WriterLoop() {
  while (true) {
    // Shared ownership keeps the puts alive in the posted job after this pass of the loop has
    // ended.
    auto batch = std::make_shared<std::vector<PendingPut>>();
    {
      std::unique_lock lock(queue_mutex_);
      while (queue_.empty() && !stopping_) {
        // Set again before each wait, because a Put may have cleared it and a wait can also end
        // without a signal. It changes only under the mutex, which the wait gives up as the thread
        // goes to sleep, so no Put can slip in between.
        writer_waiting_ = true;
        queue_cv_.wait(lock);
      }
      // A wake-up for stopping, or a spurious one, leaves the flag set; clearing it here spares
      // later puts a needless notification.
      writer_waiting_ = false;
      if (queue_.empty()) return;  // stopping, and everything is committed
      if (queue_.size() <= kMaxBatch) {
        batch->swap(queue_);  // the whole queue at once
      } else {
        // With 3,000 queued, this takes the oldest 1,024 and leaves 1,976, the next pass leaves
        // 952, and the one after swaps those out whole if nothing was added. Erasing from the
        // front keeps the rest in order, so a later write of a key is still committed later.
        batch->assign(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.begin() + kMaxBatch));
        queue_.erase(queue_.begin(), queue_.begin() + kMaxBatch);
      }
    }
    // Runs without the mutex, so puts go on queuing during the commit and make up the next batch.
    const bool ok = CommitBatch(*batch);
    // One hand-off per batch; the next commit starts while these are answered.
    answers_->Post([batch, ok] {
      for (auto& put : *batch) {
        if (put.done) put.done(ok);
      }
    });
  }
}

// One result covers the whole batch: a single failed row rolls back all the others. Only the
// writer thread may call this, as write_ has no lock.
bool SqliteStore::CommitBatch(const std::vector<PendingPut>& batch) {
  sqlite3* db = write_->db.get();
  try {
    {
      // The inner scope resets BEGIN at once; the transaction it opened stays open. BEGIN
      // IMMEDIATE takes the write lock here, so a busy file fails before any row is written.
      StatementUse begin(write_->begin);
      if (begin->Step() != SQLITE_DONE) throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
    }
    const int64_t now = NowMs();
    // Rows go in queue order, so the last body queued for a key is the one that stays. All rows of
    // a batch carry the same timestamp.
    for (const auto& put : batch) {
      StatementUse stmt(write_->upsert);
      stmt->BindText(1, put.key);
      stmt->BindText(2, put.body);
      stmt->BindInt(3, now);
      if (stmt->Step() != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
    }
    StatementUse commit(write_->commit);
    if (commit->Step() != SQLITE_DONE) throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
    commits_.fetch_add(1, std::memory_order_relaxed);
    return true;
  } catch (const std::exception& e) {
    // By now unwinding has reset the statements used above. The result is ignored on purpose: if
    // BEGIN was what failed, or SQLite has already rolled back by itself, there is no transaction
    // to end.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    commit_failures_.fetch_add(1, std::memory_order_relaxed);
    NoteCommitFailure(failure_log_, batch.size(), e.what());
    return false;
  }
}

}  // namespace pondra::server

namespace pondra::server {

std::optional<AccountRow> SqliteStore::FindAccount(const std::string& name) {
  auto reader = BorrowReader();
  StatementUse find(reader->find_account);
  find->BindText(1, name);
  if (find->Step() != SQLITE_ROW) return std::nullopt;
  return AccountRow{find->Text(0), find->Text(1)};
}

bool SqliteStore::KeyTaken(const std::string& key) {
  auto reader = BorrowReader();
  StatementUse find(reader->key_taken);
  find->BindText(1, key);
  return find->Step() == SQLITE_ROW;
}

// The conflict clause names no column, so a taken key and a taken name both leave the table
// unchanged and return false. Other failures throw.
bool SqliteStore::InsertAccount(const std::string& key, const std::string& name, const std::string& password_hash,
                                int64_t now_ms) {
  std::lock_guard lock(identity_mutex_);
  StatementUse insert(identity_->insert_account);
  insert->BindText(1, key);
  insert->BindText(2, name);
  insert->BindText(3, password_hash);
  insert->BindInt(4, now_ms);
  if (insert->Step() != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(identity_->db.get()));
  // The count belongs to the connection's latest completed change, so it has to be read while
  // identity_mutex_ is still held; otherwise another thread's insert could replace it.
  return sqlite3_changes(identity_->db.get()) == 1;
}

bool SqliteStore::InsertDevice(const std::string& key, int64_t now_ms) {
  std::lock_guard lock(identity_mutex_);
  StatementUse insert(identity_->insert_device);
  // Only the key can clash, since NULL names do not count as equal under UNIQUE.
  insert->BindText(1, key);
  insert->BindInt(2, now_ms);
  if (insert->Step() != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(identity_->db.get()));
  return sqlite3_changes(identity_->db.get()) == 1;
}

void SqliteStore::InsertToken(const std::string& token_hash, const std::string& key, int64_t now_ms) {
  std::lock_guard lock(identity_mutex_);
  StatementUse insert(identity_->insert_token);
  // Bound as a blob because SQLite never treats text and a blob as equal; the lookup and the
  // delete bind the hash the same way and would otherwise find nothing.
  insert->BindBlob(1, token_hash.data(), static_cast<int>(token_hash.size()));
  insert->BindText(2, key);
  insert->BindInt(3, now_ms);
  if (insert->Step() != SQLITE_DONE) throw std::runtime_error("token insert failed");
}

// Removes what the token_owner query would already refuse: created at or before the cutoff, and
// only for a principal with a name. The two conditions have to change together.
void SqliteStore::DeleteExpiredTokens(const std::string& key, int64_t cutoff_ms) {
  std::lock_guard lock(identity_mutex_);
  StatementUse expired(identity_->delete_expired);
  expired->BindText(1, key);
  expired->BindInt(2, cutoff_ms);
  expired->Step();
}

std::vector<std::string> SqliteStore::DeleteOldestTokens(const std::string& key, const std::string& kept_hash,
                                                         std::size_t keep_others) {
  std::lock_guard lock(identity_mutex_);
  StatementUse erase(identity_->delete_oldest);
  erase->BindText(1, key);
  erase->BindBlob(2, kept_hash.data(), static_cast<int>(kept_hash.size()));
  erase->BindInt(3, static_cast<int64_t>(keep_others));
  std::vector<std::string> dropped;
  int rc = SQLITE_ROW;
  while ((rc = erase->Step()) == SQLITE_ROW) {
    dropped.emplace_back(static_cast<const char*>(sqlite3_column_blob(erase->get(), 0)),
                         static_cast<std::size_t>(sqlite3_column_bytes(erase->get(), 0)));
  }
  if (rc != SQLITE_DONE) throw std::runtime_error(std::string("token trim: ") + sqlite3_errmsg(identity_->db.get()));
  return dropped;
}

std::optional<TokenOwner> SqliteStore::FindTokenOwner(const std::string& token_hash, int64_t cutoff_ms) {
  auto reader = BorrowReader();
  StatementUse find(reader->token_owner);
  find->BindBlob(1, token_hash.data(), static_cast<int>(token_hash.size()));
  find->BindInt(2, cutoff_ms);
  const int rc = find->Step();
  if (rc != SQLITE_ROW) {
    // A failed search throws so that it is not mistaken for an unknown or expired token, which
    // returns an empty result.
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string("token read: ") + sqlite3_errmsg(reader->db.get()));
    return std::nullopt;
  }
  TokenOwner owner{find->Text(0), std::nullopt, find->Int(2)};
  // Text returns an empty string for NULL, so the type is what tells a missing name apart. It is
  // asked before the text is read, because SQLite defines it only until a conversion.
  if (sqlite3_column_type(find->get(), 1) != SQLITE_NULL) owner.name = find->Text(1);
  return owner;
}

bool SqliteStore::DeleteToken(const std::string& token_hash) {
  std::lock_guard lock(identity_mutex_);
  StatementUse erase(identity_->delete_token);
  erase->BindBlob(1, token_hash.data(), static_cast<int>(token_hash.size()));
  // The count is read only after the delete has finished; after a failed step it would still
  // belong to an earlier statement. A hash that is not stored gives false.
  return erase->Step() == SQLITE_DONE && sqlite3_changes(identity_->db.get()) == 1;
}

}  // namespace pondra::server
