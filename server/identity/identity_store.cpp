#include "identity/identity_store.h"

#include <sodium.h>

#include <array>
#include <chrono>
#include <cstdint>

#include "records/user_record.h"
#include "util/utf8.h"

namespace pondra::server {
namespace {

std::string TokenHash(const std::string& token) {
  std::array<unsigned char, crypto_generichash_BYTES> hash{};
  crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr, 0);
  return std::string(reinterpret_cast<const char*>(hash.data()), hash.size());
}

int64_t SystemNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// An owner without a name gets an empty one and false as the last value, so the two cases stay
// distinguishable.
Principal PrincipalOf(const TokenOwner& owner) {
  return Principal{owner.key, owner.name.value_or(std::string()), owner.name.has_value()};
}

// An account's login name; the name shown to the others (the record's) has limits of its own.
constexpr std::size_t kMaxAccountNameChars = 64;

bool ValidName(const std::string& name) {
  const auto length = Utf8Length(name);
  if (!length || *length == 0 || *length > kMaxAccountNameChars) return false;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

}  // namespace

std::string TrimmedAccountName(const std::string& name) {
  const auto first = name.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

IdentityStore::IdentityStore(Store& store, PasswordHashCost cost, int64_t token_ttl_s, int64_t cache_ms,
                             std::size_t cache_entries, std::size_t max_tokens_per_account, Clock now_ms)
    : cost_(cost),
      token_ttl_ms_(token_ttl_s > 0 ? token_ttl_s * 1000 : 0),
      max_tokens_per_account_(max_tokens_per_account),
      store_(store),
      now_ms_(now_ms ? std::move(now_ms) : Clock(SystemNowMs)),
      cache_(cache_entries, cache_ms) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
}

int64_t IdentityStore::TokenCutoffMs(int64_t now_ms) const { return token_ttl_ms_ > 0 ? now_ms - token_ttl_ms_ : INT64_MIN; }

LoginResult IdentityStore::Login(const std::string& typed_name, const std::string& password,
                                 const std::function<bool()>& may_create, int attempt) {
  LoginResult result;
  const std::string name = TrimmedAccountName(typed_name);
  if (!ValidName(name) || password.empty() || password.size() > 1024) {
    result.outcome = LoginOutcome::BadInput;
    return result;
  }
  const auto ops = cost_ == PasswordHashCost::Interactive ? crypto_pwhash_OPSLIMIT_INTERACTIVE : crypto_pwhash_OPSLIMIT_MIN;
  const auto mem = cost_ == PasswordHashCost::Interactive ? crypto_pwhash_MEMLIMIT_INTERACTIVE : crypto_pwhash_MEMLIMIT_MIN;
  try {
    // Hash outside the lock: it is the slow part. Lookup, create-or-verify, then token.
    const std::optional<AccountRow> existing = store_.FindAccount(name);
    if (existing) {
      if (crypto_pwhash_str_verify(existing->password_hash.c_str(), password.c_str(), password.size()) != 0) {
        result.outcome = LoginOutcome::WrongPassword;
        return result;
      }
      result.user_id = existing->key;
      result.token = IssueToken(existing->key, true);
    } else {
      if (attempt == 0 && may_create && !may_create()) {
        result.outcome = LoginOutcome::CreationRefused;
        return result;
      }
      char hashed[crypto_pwhash_STRBYTES];
      if (crypto_pwhash_str_alg(hashed, password.c_str(), password.size(), ops, mem, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        result.error = "out of memory for the password hash";
        return result;
      }
      const std::string key = NewAccountId();
      const bool inserted = store_.InsertAccount(key, name, hashed, now_ms_());
      if (inserted) {
        result.user_id = key;
        result.token = IssueToken(key, true);
      }
      // Lost a race for the same new name: the other login created it; verify against that once.
      if (!inserted) return attempt == 0 ? Login(name, password, may_create, 1) : result;
    }
    result.name = name;
    result.outcome = LoginOutcome::Ok;
  } catch (const std::exception& e) {
    result.outcome = LoginOutcome::Failed;
    result.error = e.what();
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
    if (!store_.InsertDevice(device_id, now_ms_())) {
      result.outcome = ClaimOutcome::AlreadyClaimed;
      return result;
    }
    result.token = IssueToken(device_id, false);
    result.outcome = ClaimOutcome::Ok;
  } catch (const std::exception& e) {
    result.outcome = ClaimOutcome::Failed;
    result.error = e.what();
  }
  return result;
}

std::optional<Principal> IdentityStore::FromCache(const std::string& token_hash, int64_t now_ms) {
  const auto owner = cache_.Find(token_hash, now_ms);
  // The cache keeps when the token was issued, so an account token expires on time even there.
  if (!owner || (owner->name && owner->created_ms <= TokenCutoffMs(now_ms))) return std::nullopt;
  return PrincipalOf(*owner);
}

// Does not ask the store, so an empty result means only that the cache cannot answer; Authenticate
// gives the full answer.
std::optional<Principal> IdentityStore::AuthenticateCached(const std::string& token) {
  if (token.empty() || token.size() > 256) return std::nullopt;
  return FromCache(TokenHash(token), now_ms_());
}

std::optional<Principal> IdentityStore::Authenticate(const std::string& token) {
  if (token.empty() || token.size() > 256) return std::nullopt;
  const std::string hash = TokenHash(token);
  const int64_t now = now_ms_();
  if (auto cached = FromCache(hash, now)) return cached;
  // Must be read before the store lookup: it lets the cache notice a Forget that happened
  // meanwhile and not take back a token just revoked.
  const uint64_t generation = cache_.Generation();
  const auto owner = store_.FindTokenOwner(hash, TokenCutoffMs(now));
  // Unknown tokens are not remembered, so each further try asks the store again.
  if (!owner) return std::nullopt;
  cache_.Remember(hash, *owner, now, generation);
  return PrincipalOf(*owner);
}

bool IdentityStore::Revoke(const std::string& token) {
  if (!Authenticate(token)) return false;
  const std::string hash = TokenHash(token);
  try {
    const bool deleted = store_.DeleteToken(hash);
    cache_.Forget(hash);  // after the delete: a lookup racing it cannot cache the token again
    return deleted;
  } catch (const std::exception&) {
    cache_.Forget(hash);
    throw;  // not revoked, and not unknown either: the caller answers that the database is away
  }
}

std::string IdentityStore::IssueToken(const std::string& key, bool account) {
  // Each login adds a token: drop this principal's expired ones.
  if (account && token_ttl_ms_ > 0) store_.DeleteExpiredTokens(key, TokenCutoffMs(now_ms_()));
  std::array<unsigned char, 32> random{};
  randombytes_buf(random.data(), random.size());
  char text[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(text, sizeof text, random.data(), random.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  const std::string token = text;
  const std::string hash = TokenHash(token);
  store_.InsertToken(hash, key, now_ms_());
  // An account keeps its newest tokens only (a guest has one for good). Dropped after the
  // insert, sparing the new one, so that tokens issued in the same millisecond cannot take its place.
  if (account && max_tokens_per_account_ > 0) {
    for (const std::string& dropped : store_.DeleteOldestTokens(key, hash, max_tokens_per_account_ - 1)) {
      cache_.Forget(dropped);
    }
  }
  return token;
}

// Draws ids until the store reports one that is not taken.
std::string IdentityStore::NewAccountId() {
  // Fifteen decimal digits, first one not zero, like the ids of the login it stands in for.
  while (true) {
    // '1' plus 0 to 8 gives 1 to 9; the fourteen digits below complete the fifteen.
    std::string id(1, static_cast<char>('1' + randombytes_uniform(9)));
    for (int i = 0; i < 14; ++i) id += static_cast<char>('0' + randombytes_uniform(10));
    if (!store_.KeyTaken(id)) return id;
  }
}

}  // namespace pondra::server
