#pragma once
// Who may write which record. A principal owns exactly one record key: an account's user id
// (accounts are a name and an argon2id password hash) or a guest's device identifier. Both
// share one key space, so a guest can never claim an account's id or the other way round.
// Bearer tokens are random; only their hashes are stored.
#include <functional>
#include <optional>
#include <string>

#include "config/server_settings.h"
#include "identity/token_cache.h"
#include "records/store.h"

namespace pondra::server {

struct Principal {
  std::string key;   // the record key it owns
  std::string name;  // account name; empty for a guest
  bool is_account = false;
};

enum class LoginOutcome { Ok, WrongPassword, BadInput, CreationRefused, Failed };
struct LoginResult {
  LoginOutcome outcome = LoginOutcome::Failed;
  std::string user_id;
  std::string name;
  std::string token;
  std::string error;  // Failed: why (the database's reason), for the log; never a password
};

enum class ClaimOutcome { Ok, AlreadyClaimed, BadInput, Failed };
struct ClaimResult {
  ClaimOutcome outcome = ClaimOutcome::Failed;
  std::string token;
  std::string error;  // Failed: why, for the log
};

// An account name as it is kept: without the spaces around it, so that "a" and "a " are one
// account (and one count of failed logins). A name of spaces only becomes "", which is refused.
std::string TrimmedAccountName(const std::string& name);

class IdentityStore {
 public:
  using Clock = std::function<int64_t()>;  // milliseconds of the wall clock

  // token_ttl_s: an account token is refused this long after it was issued (0 = never). A
  // guest's token never expires: it is the device's only key, since the first claim wins.
  // cache_ms and cache_entries bound the cache of checked tokens (0 = none); `now_ms` is the
  // clock expiry and the cache's age are read from (the system's when empty). An account keeps
  // at most `max_tokens_per_account` live tokens (0 = no cap): a login beyond revokes the oldest.
  IdentityStore(Store& store, PasswordHashCost cost, int64_t token_ttl_s = 0, int64_t cache_ms = 0, std::size_t cache_entries = 0,
                std::size_t max_tokens_per_account = 0, Clock now_ms = {});  // throws std::runtime_error

  // Logs in (under the trimmed name), creating the account when the name is new and
  // `may_create` (asked only then) agrees. Slow by design (argon2id): call it off the network threads.
  LoginResult Login(const std::string& name, const std::string& password, const std::function<bool()>& may_create = {},
                    int attempt = 0);
  // The first claim of a device identifier wins and receives the token for good. Commits:
  // call it off the network threads.
  ClaimResult ClaimDevice(const std::string& device_id);
  // Throws std::runtime_error when the database cannot answer (never a guess either way).
  std::optional<Principal> Authenticate(const std::string& token);
  // The answer from the cache alone, without touching the database: a principal, or nothing
  // when the token is not cached (it may still be valid: ask Authenticate off the I/O threads).
  std::optional<Principal> AuthenticateCached(const std::string& token);
  // Revokes one token; false when it is unknown (or already expired). Throws
  // std::runtime_error when the database cannot answer.
  bool Revoke(const std::string& token);

 private:
  std::string IssueToken(const std::string& key, bool account);
  std::string NewAccountId();

  int64_t TokenCutoffMs(int64_t now_ms) const;  // account tokens issued at or before it are expired
  std::optional<Principal> FromCache(const std::string& token_hash, int64_t now_ms);

  PasswordHashCost cost_;
  int64_t token_ttl_ms_;
  std::size_t max_tokens_per_account_;
  Store& store_;
  Clock now_ms_;
  TokenCache cache_;
};

}  // namespace pondra::server
