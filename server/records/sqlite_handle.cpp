#include "records/sqlite_handle.h"

#include <algorithm>
#include <mutex>

namespace pondra::server {

SqliteDb OpenSqlite(const std::string& path) {
  // SQLite counts every allocation under one process-wide lock unless told not to, and the
  // read connections on their threads would queue there. Only possible before SQLite's first
  // use in the process; refused (harmlessly) after it.
  static std::once_flag no_memory_statistics;
  std::call_once(no_memory_statistics, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  SqliteDb db(raw);
  if (rc != SQLITE_OK) {
    throw std::runtime_error("cannot open database " + path + ": " + (raw ? sqlite3_errmsg(raw) : "out of memory"));
  }
  sqlite3_busy_timeout(db.get(), 5000);
  ExecSql(db.get(), "PRAGMA journal_mode=WAL");
  ExecSql(db.get(), "PRAGMA synchronous=FULL");
  return db;
}

void RequireIntactDatabase(const std::string& path) {
  std::string findings;
  int lines = 0;
  try {
    SqliteDb db = OpenSqlite(path);
    SqliteStatement check(db.get(), "PRAGMA quick_check(5)");
    int rc = SQLITE_ROW;
    while ((rc = check.Step()) == SQLITE_ROW) {
      std::string line = check.Text(0);
      if (line == "ok") return;
      std::replace(line.begin(), line.end(), '\n', ' ');  // one log line
      findings += (lines++ ? "; " : "") + line;
    }
    if (rc != SQLITE_DONE) findings += (lines++ ? "; " : "") + std::string(sqlite3_errmsg(db.get()));
  } catch (const std::exception& e) {
    if (std::string(e.what()).rfind("cannot open database", 0) == 0) throw;  // missing rights, not damage
    findings += e.what();
  }
  throw std::runtime_error("database " + path + " is damaged (" + findings +
                           "); refusing to serve it: restore a backup or move the file away");
}

void ExecSql(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : "unknown error";
    sqlite3_free(message);
    throw std::runtime_error(std::string("sqlite: ") + text);
  }
}

}  // namespace pondra::server
