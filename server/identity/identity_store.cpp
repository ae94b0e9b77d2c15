#include "identity/identity_store.h"

#include <sodium.h>

#include <array>
#include <chrono>
#include <cstdint>

#include "records/user_record.h"
#include "util/utf8.h"

namespace pondra::server {
namespace {

std::array<unsigned char, crypto_generichash_BYTES> TokenHash(const std::string& token) {
  std::array<unsigned char, crypto_generichash_BYTES> hash{};
  crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(token.data()), token.size(),
                     nullptr, 0);
  return hash;
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool ValidName(const std::string& name) {
  const auto length = Utf8Length(name);
  if (!length || *length == 0 || *length > kMaxUserNameChars) return false;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

}  // namespace

IdentityStore::IdentityStore(const std::string& db_path, PasswordHashCost cost, int64_t token_ttl_s)
    : cost_(cost), token_ttl_ms_(token_ttl_s > 0 ? token_ttl_s * 1000 : 0) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  db_ = OpenSqlite(db_path);
  ExecSql(db_.get(),
          "CREATE TABLE IF NOT EXISTS principals (key TEXT PRIMARY KEY, name TEXT UNIQUE, password_hash TEXT, "
          "created_ms INTEGER NOT NULL) WITHOUT ROWID;"
          "CREATE TABLE IF NOT EXISTS tokens (token_hash BLOB PRIMARY KEY, key TEXT NOT NULL, "
          "created_ms INTEGER NOT NULL) WITHOUT ROWID");
}

int64_t IdentityStore::TokenCutoffMs() const { return token_ttl_ms_ > 0 ? NowMs() - token_ttl_ms_ : INT64_MIN; }

LoginResult IdentityStore::Login(const std::string& name, const std::string& password,
                                 const std::function<bool()>& may_create, int attempt) {
  LoginResult result;
  if (!ValidName(name) || password.empty() || password.size() > 1024) {
    result.outcome = LoginOutcome::BadInput;
    return result;
  }
  const auto ops = cost_ == PasswordHashCost::Interactive ? crypto_pwhash_OPSLIMIT_INTERACTIVE : crypto_pwhash_OPSLIMIT_MIN;
  const auto mem = cost_ == PasswordHashCost::Interactive ? crypto_pwhash_MEMLIMIT_INTERACTIVE : crypto_pwhash_MEMLIMIT_MIN;
  try {
    // Hash outside the lock: it is the slow part. Lookup, create-or-verify, then token.
    std::optional<std::pair<std::string, std::string>> existing;  // key, stored hash
    {
      std::lock_guard lock(mutex_);
      SqliteStatement find(db_.get(), "SELECT key, password_hash FROM principals WHERE name = ?1");
      find.BindText(1, name);
      if (find.Step() == SQLITE_ROW) existing.emplace(find.Text(0), find.Text(1));
    }
    if (existing) {
      if (crypto_pwhash_str_verify(existing->second.c_str(), password.c_str(), password.size()) != 0) {
        result.outcome = LoginOutcome::WrongPassword;
        return result;
      }
      std::lock_guard lock(mutex_);
      result.user_id = existing->first;
      result.token = IssueToken(existing->first);
    } else {
      if (attempt == 0 && may_create && !may_create()) {
        result.outcome = LoginOutcome::CreationRefused;
        return result;
      }
      char hashed[crypto_pwhash_STRBYTES];
      if (crypto_pwhash_str_alg(hashed, password.c_str(), password.size(), ops, mem, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return result;  // out of memory
      }
      bool inserted = false;
      {
        std::lock_guard lock(mutex_);
        const std::string key = NewAccountId();
        SqliteStatement insert(db_.get(),
                               "INSERT INTO principals (key, name, password_hash, created_ms) VALUES (?1, ?2, ?3, ?4)");
        insert.BindText(1, key);
        insert.BindText(2, name);
        insert.BindText(3, hashed);
        insert.BindInt(4, NowMs());
        inserted = insert.Step() == SQLITE_DONE;
        if (inserted) {
          result.user_id = key;
          result.token = IssueToken(key);
        }
      }
      // Lost a race for the same new name: the other login created it; verify against that once.
      if (!inserted) return attempt == 0 ? Login(name, password, may_create, 1) : result;
    }
    result.name = name;
    result.outcome = LoginOutcome::Ok;
  } catch (const std::exception&) {
    result.outcome = LoginOutcome::Failed;
  }
  return result;
}

ClaimResult IdentityStore::ClaimDevice(const std::string& device_id) {
  ClaimResult result;
  if (!DecodeRecordKey(device_id)) {  // the device id becomes a record key: same rules
    result.outcome = ClaimOutcome::BadInput;
    return result;
  }
  try {
    std::lock_guard lock(mutex_);
    SqliteStatement insert(db_.get(),
                           "INSERT INTO principals (key, name, password_hash, created_ms) VALUES (?1, NULL, NULL, ?2) "
                           "ON CONFLICT(key) DO NOTHING");
    insert.BindText(1, device_id);
    insert.BindInt(2, NowMs());
    if (insert.Step() != SQLITE_DONE) return result;
    if (sqlite3_changes(db_.get()) == 0) {
      result.outcome = ClaimOutcome::AlreadyClaimed;
      return result;
    }
    result.token = IssueToken(device_id);
    result.outcome = ClaimOutcome::Ok;
  } catch (const std::exception&) {
    result.outcome = ClaimOutcome::Failed;
  }
  return result;
}

std::optional<Principal> IdentityStore::Authenticate(const std::string& token) {
  if (token.empty() || token.size() > 256) return std::nullopt;
  const auto hash = TokenHash(token);
  std::lock_guard lock(mutex_);
  SqliteStatement find(db_.get(),
                       "SELECT p.key, p.name FROM tokens t JOIN principals p ON p.key = t.key "
                       "WHERE t.token_hash = ?1 AND (p.name IS NULL OR t.created_ms > ?2)");
  find.BindBlob(1, hash.data(), static_cast<int>(hash.size()));
  find.BindInt(2, TokenCutoffMs());
  if (find.Step() != SQLITE_ROW) return std::nullopt;
  Principal principal;
  principal.key = find.Text(0);
  principal.is_account = sqlite3_column_type(find.get(), 1) != SQLITE_NULL;
  principal.name = find.Text(1);
  return principal;
}

bool IdentityStore::Revoke(const std::string& token) {
  if (!Authenticate(token)) return false;
  const auto hash = TokenHash(token);
  std::lock_guard lock(mutex_);
  SqliteStatement erase(db_.get(), "DELETE FROM tokens WHERE token_hash = ?1");
  erase.BindBlob(1, hash.data(), static_cast<int>(hash.size()));
  return erase.Step() == SQLITE_DONE && sqlite3_changes(db_.get()) == 1;
}

std::string IdentityStore::IssueToken(const std::string& key) {
  if (token_ttl_ms_ > 0) {  // each login adds a token: drop this principal's expired ones
    SqliteStatement expired(db_.get(),
                            "DELETE FROM tokens WHERE key = ?1 AND created_ms <= ?2 AND "
                            "EXISTS (SELECT 1 FROM principals WHERE key = ?1 AND name IS NOT NULL)");
    expired.BindText(1, key);
    expired.BindInt(2, TokenCutoffMs());
    expired.Step();
  }
  std::array<unsigned char, 32> random{};
  randombytes_buf(random.data(), random.size());
  char text[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(text, sizeof text, random.data(), random.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  const std::string token = text;
  const auto hash = TokenHash(token);
  SqliteStatement insert(db_.get(), "INSERT INTO tokens (token_hash, key, created_ms) VALUES (?1, ?2, ?3)");
  insert.BindBlob(1, hash.data(), static_cast<int>(hash.size()));
  insert.BindText(2, key);
  insert.BindInt(3, NowMs());
  if (insert.Step() != SQLITE_DONE) throw std::runtime_error("token insert failed");
  return token;
}

std::string IdentityStore::NewAccountId() {
  // Fifteen decimal digits, first one not zero, like the ids of the login it stands in for.
  while (true) {
    std::string id(1, static_cast<char>('1' + randombytes_uniform(9)));
    for (int i = 0; i < 14; ++i) id += static_cast<char>('0' + randombytes_uniform(10));
    SqliteStatement find(db_.get(), "SELECT 1 FROM principals WHERE key = ?1");
    find.BindText(1, id);
    if (find.Step() != SQLITE_ROW) return id;
  }
}

}  // namespace pondra::server
