#pragma once
// The stores a server test runs against: a fresh SQLite file, or a fresh database in the tests'
// throw-away PostgreSQL cluster. Under ctest the cluster is started once by a setup test and
// stopped by a cleanup test that runs even when tests fail (in PONDRA_PG_CLUSTER_DIR); a test
// binary run by hand starts a cluster of its own and stops it at exit.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "config/server_settings.h"

namespace pondra::testing {

enum class StoreKind { Sqlite, Postgres };

inline std::string StoreName(const ::testing::TestParamInfo<StoreKind>& info) {
  return info.param == StoreKind::Sqlite ? "Sqlite" : "Postgres";
}

class PostgresCluster {
 public:
  // The cluster ctest started, or one of this process's own.
  static PostgresCluster& Shared() {
    static PostgresCluster cluster;
    return cluster;
  }
  ~PostgresCluster() {
    if (own_) Run("stop");
  }
  const std::string& url() const { return url_; }

  // A new empty database in the cluster, by its address.
  std::string FreshDatabase() {
    static std::atomic<int> counter{0};
    const std::string name = "t" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    PGconn* conn = PQconnectdb(url_.c_str());
    const bool connected = PQstatus(conn) == CONNECTION_OK;
    EXPECT_TRUE(connected) << PQerrorMessage(conn);
    if (connected) {
      PGresult* result = PQexec(conn, ("CREATE DATABASE " + name).c_str());  // our own name, no outside input
      EXPECT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << PQerrorMessage(conn);
      PQclear(result);
    }
    PQfinish(conn);
    return url_.substr(0, url_.rfind('/') + 1) + name;
  }

  // Runs SQL in the database at `url` from outside the server, as an operator would.
  static void Exec(const std::string& url, const std::string& sql) {
    PGconn* conn = PQconnectdb(url.c_str());
    ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
    PGresult* result = PQexec(conn, sql.c_str());
    EXPECT_TRUE(PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK)
        << PQerrorMessage(conn);
    PQclear(result);
    PQfinish(conn);
  }

 private:
  PostgresCluster() {
    if (Reachable(ReadUrl(PONDRA_PG_CLUSTER_DIR))) {
      url_ = ReadUrl(PONDRA_PG_CLUSTER_DIR);
      return;
    }
    dir_ = std::filesystem::temp_directory_path() / ("pondra-pg-own-" + std::to_string(::getpid()));
    own_ = true;
    EXPECT_EQ(Run("start"), 0) << "the test PostgreSQL cluster did not start";
    url_ = ReadUrl(dir_.string());
  }
  int Run(const char* command) const {
    // Our own script and folder: no outside input reaches the shell.
    return std::system((std::string("bash ") + PONDRA_PG_CLUSTER_SCRIPT + " " + command + " " + dir_.string()).c_str());
  }
  static std::string ReadUrl(const std::string& dir) {
    std::string url;
    std::ifstream(std::filesystem::path(dir) / "url") >> url;
    return url;
  }
  static bool Reachable(const std::string& url) {
    if (url.empty()) return false;
    PGconn* conn = PQconnectdb(url.c_str());
    const bool ok = PQstatus(conn) == CONNECTION_OK;
    PQfinish(conn);
    return ok;
  }

  std::filesystem::path dir_;
  bool own_ = false;
  std::string url_;
};

// Points the settings at a fresh store of that kind (SQLite keeps the harness's fresh file).
inline void UseStore(StoreKind kind, server::ServerSettings& settings) {
  if (kind == StoreKind::Postgres) settings.db_path = PostgresCluster::Shared().FreshDatabase();
}

}  // namespace pondra::testing
