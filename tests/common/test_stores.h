#pragma once
// The stores a server test runs against: a fresh SQLite file, or a fresh database in the tests'
// throw-away PostgreSQL cluster. Under ctest the cluster is started once by a setup test and
// stopped by a cleanup test that runs even when tests fail (in PONDRA_PG_CLUSTER_DIR); a test
// binary run by hand starts a cluster of its own and stops it at exit.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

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
  // A cluster of the caller's own (beside the shared one, so that ctest's cleanup stops it too
  // should the test crash), stopped and removed when it goes.
  explicit PostgresCluster(const std::string& tag)
      : dir_(std::string(PONDRA_PG_CLUSTER_DIR) + "-" + tag + "-" + std::to_string(::getpid())), own_(true) {
    EXPECT_EQ(Run("start"), 0) << "the test PostgreSQL cluster did not start";
    url_ = ReadUrl(dir_.string());
  }
  ~PostgresCluster() {
    if (own_) Run("stop");
  }
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;
  const std::string& url() const { return url_; }

  // SIGKILL to the postmaster and every process it started, as a crash of the machine would.
  void KillHard() {
    pid_t postmaster = 0;
    std::ifstream(dir_ / "data" / "postmaster.pid") >> postmaster;
    ASSERT_GT(postmaster, 0);
    ::kill(postmaster, SIGSTOP);  // starts no process while its children are found
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::ifstream stat(entry.path() / "stat");
      std::string text;
      if (!std::getline(stat, text) || text.rfind(')') == std::string::npos) continue;
      char state = 0;
      pid_t parent = 0;
      std::istringstream(text.substr(text.rfind(')') + 2)) >> state >> parent;
      if (parent == postmaster) ::kill(std::stoi(entry.path().filename().string()), SIGKILL);
    }
    ::kill(postmaster, SIGKILL);
    // Gone, or a zombie nobody reaps (a container's first process may not): either way dead, but
    // a zombie still answers kill(pid, 0), so its lock file is what a crash would have left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline && !Dead(postmaster)) std::this_thread::yield();
    ASSERT_TRUE(Dead(postmaster));
    std::filesystem::remove(dir_ / "data" / "postmaster.pid");
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      if (entry.path().filename().string().rfind(".s.PGSQL.", 0) == 0) std::filesystem::remove(entry.path());
    }
  }
  // Starts again on the same data and port (crash recovery runs first).
  void Restart() { EXPECT_EQ(Run("restart"), 0) << "the test PostgreSQL cluster did not restart"; }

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
    EXPECT_TRUE(PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK) << PQerrorMessage(conn);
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
    own_ = true;  // run by hand, outside ctest
    EXPECT_EQ(Run("start"), 0) << "the test PostgreSQL cluster did not start";
    url_ = ReadUrl(dir_.string());
  }
  static bool Dead(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text) || text.rfind(')') == std::string::npos) return true;
    return text[text.rfind(')') + 2] == 'Z';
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
