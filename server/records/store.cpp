#include "records/store.h"

#include <spdlog/spdlog.h>

#include "records/postgres_store.h"
#include "records/sqlite_store.h"

namespace pondra::server {

namespace {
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
}  // namespace

// The key is quoted and escaped here, but the body goes in as it stands, so it must already be
// valid JSON.
void AppendPageMember(RecordPage& page, std::string_view key, std::string_view body) {
  // Tests the count before the increment: the first row gets no comma, the second and later ones
  // do.
  if (page.rows++) page.members += ',';
  AppendJsonString(page.members, key);
  page.members += ':';
  page.members += body;
  page.last_key.assign(key);  // reuses its buffer
}

void NoteCommitFailure(LogThrottle& log, std::size_t writes, const std::string& why) {
  uint64_t folded = 0;
  if (log.Allow(folded)) {
    spdlog::error("record commit failed, {} writes not stored (answered 503): {}{}", writes, why,
                  folded ? fmt::format(" ({} more failed commits since the last line)", folded) : std::string());
  }
}

std::string LoggableStoreAddress(const std::string& db) { return IsPostgresAddress(db) ? RedactPostgresAddress(db) : db; }

std::unique_ptr<Store> OpenStore(const std::string& db) {
  if (IsPostgresAddress(db)) return std::make_unique<PostgresStore>(db);
  // Runs before the store opens the file, and only for SQLite.
  RequireIntactDatabase(db);
  return std::make_unique<SqliteStore>(db);
}

}  // namespace pondra::server
