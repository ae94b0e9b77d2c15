#pragma once
// The one storage interface behind records and identity: the three tables `user_records`,
// `principals` and `tokens`. Two implementations, chosen at start by the --db value: SQLite (a
// file path, the default) and PostgreSQL (a postgresql:// address). Every implementation gives
// the same answers: keys compare in byte order, a PUT is acknowledged only once committed.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/log_throttle.h"

namespace pondra::server {

// The schema these tables are created in; a database of another version is refused at start.
inline constexpr int kStoreSchemaVersion = 1;

struct RecordPage {
  std::string members;  // `"key":record` JSON object members, joined by commas
  std::size_t rows = 0;
  std::string last_key;
};

struct TopRowsQuery {
  std::size_t limit = 10;
  std::optional<std::string> login_type;  // only records whose "LoginType" is this
};

struct AccountRow {
  std::string key;
  std::string password_hash;
};

struct TokenOwner {
  std::string key;
  std::optional<std::string> name;  // empty for a guest device
  int64_t created_ms = 0;           // when the token was issued
};

class Store {
 public:
  virtual ~Store() = default;  // commits what is queued, then closes

  // Records. All may throw std::runtime_error when the database fails.
  virtual std::optional<std::string> Get(const std::string& key) = 0;  // the stored canonical body
  // Up to `limit` records whose keys sort after `after` (byte order), in key order; on a
  // connection of its own, so a long walk through the collection never holds up Get.
  virtual RecordPage CollectionPage(const std::string& after, std::size_t limit) = 0;
  // The records with the most "TotalWinningHands", most first, equal counts in key order; read
  // from an index, never a scan.
  virtual RecordPage TopRows(const TopRowsQuery& query) = 0;
  virtual std::size_t Count() = 0;
  virtual uint64_t CommitFailures() const = 0;
  virtual uint64_t Commits() const = 0;  // transactions of record writes committed
  // `done(true)` runs on a writer thread once the record is committed, `done(false)` if the
  // commit failed (nothing of that batch is stored).
  virtual void Put(std::string key, std::string body, std::function<void(bool)> done) = 0;

  // Identity tables (callers hold no lock; each call is one statement or transaction).
  virtual std::optional<AccountRow> FindAccount(const std::string& name) = 0;
  virtual bool KeyTaken(const std::string& key) = 0;
  // false when the key or the name is taken already
  virtual bool InsertAccount(const std::string& key, const std::string& name, const std::string& password_hash,
                             int64_t now_ms) = 0;
  virtual bool InsertDevice(const std::string& key, int64_t now_ms) = 0;  // false when claimed already
  virtual void InsertToken(const std::string& token_hash, const std::string& key, int64_t now_ms) = 0;
  // Drops an account's tokens issued at or before `cutoff_ms` (a guest's are kept).
  virtual void DeleteExpiredTokens(const std::string& key, int64_t cutoff_ms) = 0;
  // Drops the tokens of `key` but `kept_hash` (the one just issued) and the `keep_others` newest
  // of the rest; returns the hashes it dropped.
  virtual std::vector<std::string> DeleteOldestTokens(const std::string& key, const std::string& kept_hash,
                                                      std::size_t keep_others) = 0;
  // The owner of a token hash; account tokens issued at or before `cutoff_ms` are not found.
  virtual std::optional<TokenOwner> FindTokenOwner(const std::string& token_hash, int64_t cutoff_ms) = 0;
  virtual bool DeleteToken(const std::string& token_hash) = 0;  // false when it was not there
};

inline bool IsPostgresAddress(const std::string& db) {
  return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

// Opens (and creates or checks the schema of) the store `db` names. Throws std::runtime_error
// with a message for the operator: unreachable, damaged or of another schema version.
std::unique_ptr<Store> OpenStore(const std::string& db);

// The --db value as it may be logged: a PostgreSQL address without its password.
std::string LoggableStoreAddress(const std::string& db);

// The error line of a failed commit (its writes answered 503), at most one a second.
void NoteCommitFailure(LogThrottle& log, std::size_t writes, const std::string& why);

// `"key":body` appended to a page's members.
void AppendPageMember(RecordPage& page, std::string_view key, std::string_view body);

}  // namespace pondra::server
