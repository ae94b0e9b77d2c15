#include "records/postgres_store.h"

#include <algorithm>
#include <chrono>
#include <map>

namespace pondra::server {

namespace {
constexpr std::size_t kReadConnections = 16;  // as many as the server's read threads
// One writer per node: more writers commit smaller batches and queue for the same WAL flush
// (64 clients: about 15,000 PUTs/s with one writer, 4,600/s with two; docs/performance.md).
constexpr std::size_t kWriters = 1;
// Caps the puts taken for one statement, counted before repeated keys are folded: 2,500 queued
// puts go out as 1,024, 1,024 and 452.
constexpr std::size_t kMaxBatch = 1024;
constexpr const char* kSchemaLock = "7350001";  // advisory lock: nodes starting together create the schema once

// The top-rows indexes are on these expressions; a query uses one only when it names the
// expression exactly as the index does. Keys are COLLATE "C": byte order, as in SQLite.
#define WINS "((body::jsonb ->> 'TotalWinningHands')::bigint)"
// The ->> operator yields text, which is why WINS needs its cast: as text, 9 would sort above 10.
// The login type is compared as text and needs none.
#define LOGIN_TYPE "(body::jsonb ->> 'LoginType')"

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The reads every request makes, prepared once per read connection.
constexpr PgStatement kGet{"pondra_get", "SELECT body FROM user_records WHERE key = $1"};
constexpr PgStatement kTop{"pondra_top", "SELECT key, body FROM user_records ORDER BY " WINS " DESC, key LIMIT $1"};
constexpr PgStatement kTopOfType{
    "pondra_top_of_type", "SELECT key, body FROM user_records WHERE " LOGIN_TYPE " = $1 ORDER BY " WINS " DESC, key LIMIT $2"};
constexpr PgStatement kTokenOwner{"pondra_token_owner",
                                  "SELECT p.key, p.name, t.created_ms FROM tokens t JOIN principals p ON p.key = t.key "
                                  "WHERE t.token_hash = $1 AND (p.name IS NULL OR t.created_ms > $2)"};
constexpr PgStatement kCount{"pondra_count", "SELECT count(*) FROM user_records"};
constexpr PgStatement kFindAccount{"pondra_find_account", "SELECT key, password_hash FROM principals WHERE name = $1"};
constexpr PgStatement kKeyTaken{"pondra_key_taken", "SELECT 1 FROM principals WHERE key = $1"};
constexpr PgStatement kInsertAccount{"pondra_insert_account",
                                     "INSERT INTO principals (key, name, password_hash, created_ms) VALUES ($1, $2, $3, $4) "
                                     "ON CONFLICT DO NOTHING"};
constexpr PgStatement kInsertDevice{"pondra_insert_device",
                                    "INSERT INTO principals (key, name, password_hash, created_ms) VALUES ($1, NULL, NULL, $2) "
                                    "ON CONFLICT DO NOTHING"};
constexpr PgStatement kInsertToken{"pondra_insert_token",
                                   "INSERT INTO tokens (token_hash, key, created_ms) VALUES ($1, $2, "
                                   "GREATEST($3, (SELECT max(created_ms) + 1 FROM tokens WHERE key = $2)))"};
constexpr PgStatement kDeleteExpiredTokens{"pondra_delete_expired_tokens",
                                           "DELETE FROM tokens WHERE key = $1 AND created_ms <= $2 AND "
                                           "EXISTS (SELECT 1 FROM principals WHERE key = $1 AND name IS NOT NULL)"};
constexpr PgStatement kDeleteToken{"pondra_delete_token", "DELETE FROM tokens WHERE token_hash = $1"};
constexpr PgStatement kDeleteOldestTokens{"pondra_delete_oldest_tokens",
                                          "DELETE FROM tokens WHERE token_hash IN (SELECT token_hash FROM tokens "
                                          "WHERE key = $1 AND token_hash <> $2 ORDER BY created_ms DESC, token_hash "
                                          "OFFSET $3) RETURNING encode(token_hash, 'hex')"};

PgParam Text(std::string text) { return PgParam{std::move(text), false}; }
PgParam Int(int64_t value) { return PgParam{std::to_string(value), false}; }

void CreateOrCheckSchema(PGconn* conn, const std::string& address) {
  PgExec(conn, "BEGIN");
  try {
    PgExec(conn, "SELECT pg_advisory_xact_lock($1)", {Text(kSchemaLock)});
    PgExec(conn, "CREATE TABLE IF NOT EXISTS pondra_schema (version integer NOT NULL)");
    const PgResult version = PgExec(conn, "SELECT version FROM pondra_schema");
    if (PQntuples(version.get()) > 0) {
      const int found = std::atoi(PQgetvalue(version.get(), 0, 0));
      if (found != kStoreSchemaVersion) {
        throw std::runtime_error("database " + RedactPostgresAddress(address) + " has schema version " + std::to_string(found) +
                                 "; this server uses version " + std::to_string(kStoreSchemaVersion));
      }
    } else {
      PgExec(conn,
             "CREATE TABLE IF NOT EXISTS user_records (key text COLLATE \"C\" PRIMARY KEY, body text NOT NULL, "
             "updated_ms bigint NOT NULL)");
      PgExec(conn, "CREATE INDEX IF NOT EXISTS user_records_by_wins ON user_records (" WINS " DESC, key)");
      PgExec(conn, "CREATE INDEX IF NOT EXISTS user_records_by_type_wins ON user_records (" LOGIN_TYPE ", " WINS " DESC, key)");
      PgExec(conn,
             "CREATE TABLE IF NOT EXISTS principals (key text COLLATE \"C\" PRIMARY KEY, name text COLLATE \"C\" "
             "UNIQUE, password_hash text, created_ms bigint NOT NULL)");
      PgExec(conn,
             "CREATE TABLE IF NOT EXISTS tokens (token_hash bytea PRIMARY KEY, key text COLLATE \"C\" NOT NULL, "
             "created_ms bigint NOT NULL)");
      PgExec(conn, "INSERT INTO pondra_schema (version) VALUES ($1)", {Int(kStoreSchemaVersion)});
    }
    // An account's tokens by age: expired and surplus ones are dropped at each login (also made
    // in databases created before it).
    PgExec(conn, "CREATE INDEX IF NOT EXISTS tokens_by_key ON tokens (key, created_ms)");
    PgExec(conn, "COMMIT");
  } catch (...) {
    PQclear(PQexec(conn, "ROLLBACK"));  // its result is ours to free
    throw;
  }
}

// A text[] literal: every element quoted, quotes and backslashes escaped.
void AppendArrayElement(std::string& out, const std::string& text) {
  // Expects out to start as a lone opening brace, so a length above 1 means an element is already
  // there and a comma is due. The elements a and b"c build {"a","b\"c" and the caller adds the
  // closing brace. The quotes keep commas, braces and the word NULL inside a value from being read
  // as array syntax.
  out += out.size() > 1 ? ",\"" : "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

RecordPage ReadPage(const PgResult& result) {
  RecordPage page;
  const int rows = PQntuples(result.get());
  for (int i = 0; i < rows; ++i) {
    // Column 0 must be the key and column 1 the body in any query passed here. The views point
    // into the result's own memory, so they hold only while it lives.
    AppendPageMember(page, std::string_view(PQgetvalue(result.get(), i, 0), PQgetlength(result.get(), i, 0)),
                     std::string_view(PQgetvalue(result.get(), i, 1), PQgetlength(result.get(), i, 1)));
  }
  return page;
}

// A NULL column comes back as an empty string, so a caller that must tell the two apart asks
// PQgetisnull first.
std::string Value(const PgResult& result, int row, int column) {
  return std::string(PQgetvalue(result.get(), row, column), PQgetlength(result.get(), row, column));
}

int64_t Changed(const PgResult& result) { return std::atoll(PQcmdTuples(result.get())); }

// Acknowledged means durable, whatever the server's default says: on every session of a writer,
// the first and each one after a reconnect (a new session starts from the server's defaults).
void StartWriterSession(PGconn* conn) { PgExec(conn, "SET synchronous_commit = on"); }
}  // namespace

PostgresStore::PostgresStore(const std::string& address)
    : address_(address), reads_((CreateOrCheckSchema(ConnectPostgres(address).get(), address), address), kReadConnections) {
  scan_conn_ = ConnectPostgres(address);
  for (std::size_t i = 0; i < kWriters; ++i) {
    auto writer = std::make_unique<Writer>();
    writer->conn = ConnectPostgres(address);
    StartWriterSession(writer->conn.get());
    writers_.push_back(std::move(writer));
  }
  for (auto& writer : writers_) writer->thread = std::thread([this, w = writer.get()] { WriterLoop(*w); });
}

// Puts still queued are committed and their callbacks run before this returns, so whatever the
// callbacks use must still exist. All writers are told to stop before the first join, which lets
// them drain side by side.
PostgresStore::~PostgresStore() {
  for (auto& writer : writers_) {
    {
      // The flag changes under the mutex so that a writer between testing its condition and
      // falling asleep cannot miss the notification.
      std::lock_guard lock(writer->mutex);
      writer->stopping = true;
    }
    writer->wake.notify_all();
  }
  for (auto& writer : writers_) writer->thread.join();
}

std::optional<std::string> PostgresStore::Get(const std::string& key) {
  auto conn = reads_.Borrow();
  const PgResult result = conn.Run(kGet, {Text(key)});
  if (PQntuples(result.get()) == 0) return std::nullopt;
  return Value(result, 0, 0);
}

RecordPage PostgresStore::CollectionPage(const std::string& after, std::size_t limit) {
  std::lock_guard lock(scan_mutex_);
  EnsureConnected(scan_conn_.get(), "reconnecting");
  return ReadPage(OnLiveSession(scan_conn_.get(), [&] {
    return PgExec(scan_conn_.get(), "SELECT key, body FROM user_records WHERE key > $1 ORDER BY key LIMIT $2",
                  {Text(after), Int(static_cast<int64_t>(limit))});
  }));
}

RecordPage PostgresStore::TopRows(const TopRowsQuery& query) {
  auto conn = reads_.Borrow();
  if (query.login_type) {
    return ReadPage(conn.Run(kTopOfType, {Text(*query.login_type), Int(static_cast<int64_t>(query.limit))}));
  }
  return ReadPage(conn.Run(kTop, {Int(static_cast<int64_t>(query.limit))}));
}

std::size_t PostgresStore::Count() {
  auto conn = reads_.Borrow();
  const PgResult result = conn.Run(kCount);
  return static_cast<std::size_t>(std::atoll(PQgetvalue(result.get(), 0, 0)));
}

void PostgresStore::Put(std::string key, std::string body, std::function<void(bool)> done) {
  // The hash is taken before the key is moved into the queue below. With one writer the remainder
  // is 0 for every key.
  Writer& writer = *writers_[std::hash<std::string>{}(key) % writers_.size()];
  {
    std::lock_guard lock(writer.mutex);
    writer.queue.push_back({std::move(key), std::move(body), std::move(done)});
  }
  writer.wake.notify_one();
}

void PostgresStore::WriterLoop(Writer& writer) {
  while (true) {
    std::deque<PendingPut> batch;
    {
      std::unique_lock lock(writer.mutex);
      writer.wake.wait(lock, [&] { return writer.stopping || !writer.queue.empty(); });
      if (writer.queue.empty()) return;  // stopping, and everything is committed
      while (!writer.queue.empty() && batch.size() < kMaxBatch) {
        batch.push_back(std::move(writer.queue.front()));
        writer.queue.pop_front();
      }
    }
    // The mutex is free during the commit, so puts arriving meanwhile queue up and form the next
    // batch; the slower the commit, the larger that batch.
    const bool ok = CommitBatch(writer, batch);
    // Callbacks run one after another on this thread, so a slow one holds up the next commit, and
    // one that throws would end the process.
    for (auto& put : batch) {
      if (put.done) put.done(ok);
    }
  }
}

bool PostgresStore::CommitBatch(Writer& writer, std::deque<PendingPut>& batch) {
  try {
    if (PQstatus(writer.conn.get()) != CONNECTION_OK) {
      EnsureConnected(writer.conn.get(), "reconnecting");
      StartWriterSession(writer.conn.get());
    }
    // The last write of a key in the batch wins; keys go in sorted order, so two nodes writing
    // overlapping batches take their row locks in the same order and never deadlock.
    std::map<std::string_view, std::string_view> last;
    for (const auto& put : batch) last[put.key] = put.body;
    std::string keys = "{", bodies = "{";
    for (const auto& [key, body] : last) {
      AppendArrayElement(keys, std::string(key));
      AppendArrayElement(bodies, std::string(body));
    }
    keys += '}';
    bodies += '}';
    // One statement is one transaction: committed (synchronously) before PQexecParams returns.
    // A connection found dead (PostgreSQL came back since the last batch) commits it on a new
    // session: the batch is whole records, so a second run stores what the first would have.
    const std::vector<PgParam> params = {Text(std::move(keys)), Text(std::move(bodies)), Int(NowMs())};
    OnLiveSession(
        writer.conn.get(),
        [&] {
          return PgExec(writer.conn.get(),
                        "INSERT INTO user_records (key, body, updated_ms) SELECT k, b, $3 FROM unnest($1::text[], "
                        "$2::text[]) AS t(k, b) ON CONFLICT (key) DO UPDATE SET body = excluded.body, updated_ms = "
                        "excluded.updated_ms",
                        params);
        },
        StartWriterSession);
    commits_.fetch_add(1, std::memory_order_relaxed);
    return true;
  } catch (const std::exception& e) {
    commit_failures_.fetch_add(1, std::memory_order_relaxed);
    NoteCommitFailure(failure_log_, batch.size(), e.what());
    return false;
  }
}

std::optional<AccountRow> PostgresStore::FindAccount(const std::string& name) {
  auto conn = reads_.Borrow();
  const PgResult result = conn.Run(kFindAccount, {Text(name)});
  if (PQntuples(result.get()) == 0) return std::nullopt;
  return AccountRow{Value(result, 0, 0), Value(result, 0, 1)};
}

bool PostgresStore::KeyTaken(const std::string& key) {
  auto conn = reads_.Borrow();
  return PQntuples(conn.Run(kKeyTaken, {Text(key)}).get()) > 0;
}

bool PostgresStore::InsertAccount(const std::string& key, const std::string& name, const std::string& password_hash,
                                  int64_t now_ms) {
  auto conn = reads_.Borrow();
  return Changed(conn.Run(kInsertAccount, {Text(key), Text(name), Text(password_hash), Int(now_ms)})) == 1;
}

bool PostgresStore::InsertDevice(const std::string& key, int64_t now_ms) {
  auto conn = reads_.Borrow();
  return Changed(conn.Run(kInsertDevice, {Text(key), Int(now_ms)})) == 1;
}

void PostgresStore::InsertToken(const std::string& token_hash, const std::string& key, int64_t now_ms) {
  auto conn = reads_.Borrow();
  conn.Run(kInsertToken, {Binary(token_hash), Text(key), Int(now_ms)});
}

void PostgresStore::DeleteExpiredTokens(const std::string& key, int64_t cutoff_ms) {
  auto conn = reads_.Borrow();
  conn.Run(kDeleteExpiredTokens, {Text(key), Int(cutoff_ms)});
}

std::vector<std::string> PostgresStore::DeleteOldestTokens(const std::string& key, const std::string& kept_hash,
                                                           std::size_t keep_others) {
  auto conn = reads_.Borrow();
  const PgResult result = conn.Run(kDeleteOldestTokens, {Text(key), Binary(kept_hash), Int(static_cast<int64_t>(keep_others))});
  std::vector<std::string> dropped;
  for (int row = 0; row < PQntuples(result.get()); ++row) {
    const std::string hex = Value(result, row, 0);
    std::string bytes(hex.size() / 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    dropped.push_back(std::move(bytes));
  }
  return dropped;
}

std::optional<TokenOwner> PostgresStore::FindTokenOwner(const std::string& token_hash, int64_t cutoff_ms) {
  auto conn = reads_.Borrow();
  const PgResult result = conn.Run(kTokenOwner, {Binary(token_hash), Int(cutoff_ms)});
  if (PQntuples(result.get()) == 0) return std::nullopt;
  TokenOwner owner{Value(result, 0, 0), std::nullopt, std::atoll(PQgetvalue(result.get(), 0, 2))};
  if (!PQgetisnull(result.get(), 0, 1)) owner.name = Value(result, 0, 1);
  return owner;
}

bool PostgresStore::DeleteToken(const std::string& token_hash) {
  auto conn = reads_.Borrow();
  return Changed(conn.Run(kDeleteToken, {Binary(token_hash)})) == 1;
}

}  // namespace pondra::server
