#include "records/pg_handle.h"

#include <stdexcept>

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

PgResult PgExec(PGconn* conn, const char* sql, const std::vector<PgParam>& params) {
  std::vector<const char*> values;
  std::vector<int> lengths;
  std::vector<int> formats;
  for (const auto& p : params) {
    values.push_back(p.value ? p.value->data() : nullptr);
    lengths.push_back(p.value ? static_cast<int>(p.value->size()) : 0);
    formats.push_back(p.binary ? 1 : 0);
  }
  PgResult result(PQexecParams(conn, sql, static_cast<int>(params.size()), nullptr, values.data(), lengths.data(),
                               formats.data(), 0));
  const auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    throw std::runtime_error("postgresql: " + OneLine(result ? PQresultErrorMessage(result.get()) : PQerrorMessage(conn)));
  }
  return result;
}

void EnsureConnected(PGconn* conn, const std::string& what) {
  if (PQstatus(conn) == CONNECTION_OK) return;
  PQreset(conn);
  if (PQstatus(conn) != CONNECTION_OK) {
    throw std::runtime_error("postgresql (" + what + "): " + OneLine(PQerrorMessage(conn)));
  }
}

PgPool::PgPool(const std::string& address, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    all_.push_back(ConnectPostgres(address));
    idle_.push_back(all_.back().get());
  }
}

PgPool::Lease PgPool::Borrow() {
  std::unique_lock lock(mutex_);
  returned_.wait(lock, [this] { return !idle_.empty(); });
  PGconn* conn = idle_.back();
  idle_.pop_back();
  lock.unlock();
  try {
    EnsureConnected(conn, "reconnecting");
  } catch (...) {
    Return(conn);
    throw;
  }
  return Lease(*this, conn);
}

void PgPool::Return(PGconn* conn) {
  {
    std::lock_guard lock(mutex_);
    idle_.push_back(conn);
  }
  returned_.notify_one();
}

}  // namespace pondra::server
