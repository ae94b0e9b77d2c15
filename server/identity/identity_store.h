#pragma once
// Who may write which record. A principal owns exactly one record key: an account's user id
// (accounts are a name and an argon2id password hash) or a guest's device identifier. Both
// share one key space, so a guest can never claim an account's id or the other way round.
// Bearer tokens are random; only their hashes are stored.
#include <mutex>
#include <optional>
#include <string>

#include "config/server_settings.h"
#include "records/sqlite_handle.h"

namespace pondra::server {

struct Principal {
  std::string key;   // the record key it owns
  std::string name;  // account name; empty for a guest
  bool is_account = false;
};

enum class LoginOutcome { Ok, WrongPassword, BadInput, Failed };
struct LoginResult {
  LoginOutcome outcome = LoginOutcome::Failed;
  std::string user_id;
  std::string name;
  std::string token;
};

enum class ClaimOutcome { Ok, AlreadyClaimed, BadInput, Failed };
struct ClaimResult {
  ClaimOutcome outcome = ClaimOutcome::Failed;
  std::string token;
};

class IdentityStore {
 public:
  IdentityStore(const std::string& db_path, PasswordHashCost cost);  // throws std::runtime_error

  // Logs in, creating the account when the name is new. Slow by design (argon2id): call it
  // off the network threads.
  LoginResult Login(const std::string& name, const std::string& password, int attempt = 0);
  // The first claim of a device identifier wins and receives the token for good.
  ClaimResult ClaimDevice(const std::string& device_id);
  std::optional<Principal> Authenticate(const std::string& token);

 private:
  std::string IssueToken(const std::string& key);  // caller holds mutex_
  std::string NewAccountId();                      // caller holds mutex_

  PasswordHashCost cost_;
  std::mutex mutex_;
  SqliteDb db_;
};

}  // namespace pondra::server
