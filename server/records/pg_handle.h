#pragma once
// Small RAII helpers over libpq: a connection, a result, a statement run with bound parameters
// only (never SQL built from values), and a small pool of connections that reconnect by
// themselves after PostgreSQL went away.
#include <libpq-fe.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pondra::server {

struct PgConnCloser {
  void operator()(PGconn* conn) const { PQfinish(conn); }
};
using PgConn = std::unique_ptr<PGconn, PgConnCloser>;

struct PgResultCloser {
  void operator()(PGresult* result) const { PQclear(result); }
};
using PgResult = std::unique_ptr<PGresult, PgResultCloser>;

// One bound parameter: text, or bytes sent in binary (bytea); nullopt is SQL NULL.
struct PgParam {
  std::optional<std::string> value;
  bool binary = false;
};
PgParam Binary(std::string bytes);

// The address without its password, for log lines and errors.
std::string RedactPostgresAddress(const std::string& address);

// Connects; throws "cannot reach PostgreSQL at ADDRESS: why".
PgConn ConnectPostgres(const std::string& address);

// Runs one statement; throws std::runtime_error with PostgreSQL's message when it fails.
PgResult PgExec(PGconn* conn, const char* sql, const std::vector<PgParam>& params = {});

// A statement kept prepared on the connections that run it; `name` is unique per statement.
struct PgStatement {
  const char* name;
  const char* sql;
};

// The statements prepared on one connection's session (a reconnect starts a new session,
// which has none).
class PgPrepared {
 public:
  // Runs `statement` with bound parameters, preparing it first on a session that has not yet.
  PgResult Exec(PGconn* conn, const PgStatement& statement, const std::vector<PgParam>& params);

 private:
  int backend_pid_ = 0;
  std::vector<const char*> names_;
};

// Reconnects a connection that lost its server; throws when that fails.
void EnsureConnected(PGconn* conn, const std::string& what);

// Runs `run` (one statement on `conn`); when it fails because the connection is gone (PostgreSQL
// restarted or killed since the connection was last used: PQstatus reads OK on such a
// connection until a statement finds out), runs it once more on a new session, after
// `new_session` (settings of the session's own). A statement that failed on a live connection
// is not run again. A write may run twice only when the connection died while PostgreSQL was
// committing it; every write here is an upsert, an insert that refuses a row already there, or
// a delete, so a second run changes nothing the first one did not (at worst it answers "taken").
template <class Run>
PgResult OnLiveSession(PGconn* conn, Run&& run, void (*new_session)(PGconn*) = nullptr) {
  try {
    return run();
  } catch (const std::runtime_error&) {
    if (PQstatus(conn) == CONNECTION_OK) throw;  // the statement failed, not the connection
    EnsureConnected(conn, "reconnecting");
    if (new_session) new_session(conn);
    return run();
  }
}

// A fixed set of connections; Lease borrows one, reconnecting it first when it was lost.
class PgPool {
 public:
  PgPool(const std::string& address, std::size_t size);

  class Lease {
   public:
    Lease(PgPool& pool, std::size_t slot) : pool_(pool), slot_(slot) {}
    ~Lease() { pool_.Return(slot_); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    PGconn* get() const { return pool_.all_[slot_].get(); }
    // Runs a prepared statement, once more on a new session when the connection turns out to
    // have lost its server (OnLiveSession).
    PgResult Run(const PgStatement& statement, const std::vector<PgParam>& params = {});

   private:
    PgPool& pool_;
    std::size_t slot_;
  };
  Lease Borrow();

 private:
  void Return(std::size_t slot);

  std::vector<PgConn> all_;
  std::vector<PgPrepared> prepared_;  // of the connection of the same index
  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::size_t> idle_;
};

}  // namespace pondra::server
