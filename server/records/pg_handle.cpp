#include "records/pg_handle.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace pondra::server {

namespace {
std::string OneLine(const char* message) {
  std::string text = message ? message : "unknown error";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (char& c : text) {
    if (c == '\n' || c == '\t') c = ' ';
  }
  return text;
}
}  // namespace

PgParam Binary(std::string bytes) { return PgParam{std::move(bytes), true}; }

std::string RedactPostgresAddress(const std::string& address) {
  // postgresql://USER:PASSWORD@HOST... : drop ":PASSWORD"
  const std::size_t scheme = address.find("://");
  if (scheme == std::string::npos) return address;
  const std::size_t at = address.find('@', scheme + 3);
  if (at == std::string::npos) return address;
  const std::size_t colon = address.find(':', scheme + 3);
  if (colon == std::string::npos || colon > at) return address;
  return address.substr(0, colon) + ":***" + address.substr(at);
}

PgConn ConnectPostgres(const std::string& address) {
  // The address is expanded first; the settings after it are ours.
  const char* keys[] = {"dbname", "connect_timeout", "application_name", nullptr};
  const char* values[] = {address.c_str(), "5", "pondra-server", nullptr};
  PgConn conn(PQconnectdbParams(keys, values, 1));
  if (!conn) throw std::runtime_error("cannot reach PostgreSQL at " + RedactPostgresAddress(address) + ": out of memory");
  if (PQstatus(conn.get()) != CONNECTION_OK) {
    throw std::runtime_error("cannot reach PostgreSQL at " + RedactPostgresAddress(address) + ": " +
                             OneLine(PQerrorMessage(conn.get())));
  }
  return conn;
}

namespace {
// Parameters in the three arrays libpq takes.
struct PgParamArrays {
  explicit PgParamArrays(const std::vector<PgParam>& params) {
    for (const auto& p : params) {
      values.push_back(p.value ? p.value->data() : nullptr);
      lengths.push_back(p.value ? static_cast<int>(p.value->size()) : 0);
      formats.push_back(p.binary ? 1 : 0);
    }
  }
  std::vector<const char*> values;
  std::vector<int> lengths;
  std::vector<int> formats;
};

PgResult Checked(PGconn* conn, PgResult result) {
  const auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    throw std::runtime_error("postgresql: " + OneLine(result ? PQresultErrorMessage(result.get()) : PQerrorMessage(conn)));
  }
  return result;
}
}  // namespace

PgResult PgExec(PGconn* conn, const char* sql, const std::vector<PgParam>& params) {
  const PgParamArrays p(params);
  return Checked(conn, PgResult(PQexecParams(conn, sql, static_cast<int>(params.size()), nullptr, p.values.data(),
                                             p.lengths.data(), p.formats.data(), 0)));
}

PgResult PgPrepared::Exec(PGconn* conn, const PgStatement& statement, const std::vector<PgParam>& params) {
  if (PQbackendPID(conn) != backend_pid_) {  // a new session: nothing is prepared there
    backend_pid_ = PQbackendPID(conn);
    names_.clear();
  }
  if (std::find(names_.begin(), names_.end(), statement.name) == names_.end()) {
    Checked(conn, PgResult(PQprepare(conn, statement.name, statement.sql, static_cast<int>(params.size()), nullptr)));
    names_.push_back(statement.name);
  }
  const PgParamArrays p(params);
  PgResult result(PQexecPrepared(conn, statement.name, static_cast<int>(params.size()), p.values.data(), p.lengths.data(),
                                 p.formats.data(), 0));
  const char* state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
  if (state && std::string_view(state) == "26000") {  // not prepared after all (a session we took for another)
    names_.clear();
    Checked(conn, PgResult(PQprepare(conn, statement.name, statement.sql, static_cast<int>(params.size()), nullptr)));
    names_.push_back(statement.name);
    result.reset(PQexecPrepared(conn, statement.name, static_cast<int>(params.size()), p.values.data(), p.lengths.data(),
                                p.formats.data(), 0));
  }
  return Checked(conn, std::move(result));
}

void EnsureConnected(PGconn* conn, const std::string& what) {
  if (PQstatus(conn) == CONNECTION_OK) return;
  PQreset(conn);
  if (PQstatus(conn) != CONNECTION_OK) {
    throw std::runtime_error("postgresql (" + what + "): " + OneLine(PQerrorMessage(conn)));
  }
}

PgResult PgPool::Lease::Run(const PgStatement& statement, const std::vector<PgParam>& params) {
  return OnLiveSession(get(), [&] { return pool_.prepared_[slot_].Exec(get(), statement, params); });
}

PgPool::PgPool(const std::string& address, std::size_t size) : prepared_(size) {
  for (std::size_t i = 0; i < size; ++i) {
    all_.push_back(ConnectPostgres(address));
    idle_.push_back(i);
  }
}

PgPool::Lease PgPool::Borrow() {
  std::unique_lock lock(mutex_);
  returned_.wait(lock, [this] { return !idle_.empty(); });
  const std::size_t slot = idle_.back();
  idle_.pop_back();
  lock.unlock();
  try {
    EnsureConnected(all_[slot].get(), "reconnecting");
  } catch (...) {
    Return(slot);
    throw;
  }
  return Lease(*this, slot);
}

void PgPool::Return(std::size_t slot) {
  {
    std::lock_guard lock(mutex_);
    idle_.push_back(slot);
  }
  returned_.notify_one();
}

}  // namespace pondra::server
