// pondra-records-bench: the leaderboard's top-rows query and record PUTs with a big collection,
// on SQLite or on PostgreSQL (docs/performance.md, "Records"). Starts pondra-server as a child
// process (and, for PostgreSQL, a throw-away cluster on loopback), fills the collection
// directly in the database, then measures over HTTP from threads of its own.
#include <libpq-fe.h>
#include <sqlite3.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "http_client.h"
#include "net_loop.h"
#include "rest_client.h"
#include "server_process.h"

namespace {

using namespace std::chrono;
using pondra::loadgen::CpuSeconds;
using pondra::loadgen::ServerProcess;

constexpr const char* kLeaderboard = "/users.json?orderBy=%22TotalWinningHands%22&limitToLast=10&LoginType=%22FB%22";

// A throw-away PostgreSQL cluster for the run (the tests' script), stopped at the end.
class Cluster {
 public:
  explicit Cluster(std::string dir) : dir_(std::move(dir)) {
    ok_ = Run("start") == 0;
    std::ifstream(dir_ + "/url") >> url_;
  }
  ~Cluster() { Run("stop"); }
  bool ok() const { return ok_ && !url_.empty(); }
  std::string url() const { return url_; }

 private:
  int Run(const char* command) {
    return std::system((std::string("bash ") + PONDRA_PG_CLUSTER_SCRIPT + " " + command + " " + dir_).c_str());
  }
  std::string dir_;
  std::string url_;
  bool ok_ = false;
};

// One record in ten is "FB"; wins spread over 0..999, so the top rows are a tie of many.
bool FillSqlite(const std::string& path, int records) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
  sqlite3_busy_timeout(db, 60000);
  const std::string sql =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(records) +
      ") INSERT OR REPLACE INTO user_records (key, body, updated_ms) SELECT printf('dev-%07d', i), "
      "'{\"UserName\":\"player ' || i || '\",\"AccessToken\":\"' || printf('dev-%07d', i) || '\",\"LoginType\":\"' || "
      "(CASE WHEN i % 10 = 0 THEN 'FB' ELSE 'Guest' END) || '\",\"TotalWinningHands\":' || ((i * 7919) % 1000) || "
      "',\"TotalLoseHands\":0}', 0 FROM n";
  char* error = nullptr;
  const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
  if (!ok) std::fprintf(stderr, "fill: %s\n", error ? error : "?");
  sqlite3_free(error);
  sqlite3_close(db);
  return ok;
}

bool FillPostgres(const std::string& url, int records) {
  PGconn* conn = PQconnectdb(url.c_str());
  bool ok = PQstatus(conn) == CONNECTION_OK;
  for (const std::string& sql :
       {"INSERT INTO user_records (key, body, updated_ms) SELECT 'dev-' || lpad(i::text, 7, '0'), "
        "'{\"UserName\":\"player ' || i || '\",\"AccessToken\":\"dev-' || lpad(i::text, 7, '0') || "
        "'\",\"LoginType\":\"' || (CASE WHEN i % 10 = 0 THEN 'FB' ELSE 'Guest' END) || "
        "'\",\"TotalWinningHands\":' || ((i::bigint * 7919) % 1000) || ',\"TotalLoseHands\":0}', 0 "
        "FROM generate_series(1, " + std::to_string(records) + ") AS i ON CONFLICT DO NOTHING",
        std::string("ANALYZE user_records")}) {
    if (!ok) break;
    PGresult* result = PQexec(conn, sql.c_str());
    ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!ok) std::fprintf(stderr, "fill: %s\n", PQerrorMessage(conn));
    PQclear(result);
  }
  PQfinish(conn);
  return ok;
}

double Quantile(const std::vector<double>& sorted, double q) {
  return sorted.empty() ? 0
                        : sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(q * static_cast<double>(sorted.size())))];
}

void Report(const char* label, std::vector<double> latencies_ms, double elapsed_s, double server_cpu) {
  std::sort(latencies_ms.begin(), latencies_ms.end());
  std::printf("%-40s %9.0f /s   p50 %7.3f ms   p99 %7.3f ms   server CPU %5.2f cores\n", label,
              static_cast<double>(latencies_ms.size()) / elapsed_s, Quantile(latencies_ms, 0.5),
              Quantile(latencies_ms, 0.99), server_cpu / elapsed_s);
}

// `clients` closed loops of leaderboard queries on their own threads for `seconds`.
void TopRows(const std::string& base, int clients, double seconds, pid_t server, const char* label) {
  std::mutex mutex;
  std::vector<double> all;
  std::atomic<long> wrong{0};
  const double cpu0 = CpuSeconds(server);
  const auto start = steady_clock::now();
  const auto deadline = start + duration_cast<steady_clock::duration>(duration<double>(seconds));
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&] {
      pondra::net::NetLoop loop;
      pondra::net::HttpClient http(loop);
      std::vector<double> mine;
      while (steady_clock::now() < deadline) {
        bool done = false;
        const auto sent = steady_clock::now();
        http.Request("GET", base + kLeaderboard, "", {}, [&](pondra::net::HttpResult r) {
          if (r.status != 200 || r.body.size() < 100) ++wrong;
          done = true;
        });
        loop.PollUntil([&] { return done; }, std::chrono::seconds(30));
        mine.push_back(duration<double, std::milli>(steady_clock::now() - sent).count());
      }
      std::lock_guard lock(mutex);
      all.insert(all.end(), mine.begin(), mine.end());
    });
  }
  for (auto& t : threads) t.join();
  const double elapsed = duration<double>(steady_clock::now() - start).count();
  Report(label, std::move(all), elapsed, CpuSeconds(server) - cpu0);
  if (wrong) std::printf("  %ld answers were not ten rows\n", wrong.load());
}

// `writers` closed-loop writers (each its own guest key) spread over `threads` loops.
void Puts(const std::string& base, int writers, int threads_n, double seconds, pid_t server) {
  std::mutex mutex;
  std::vector<double> all;
  std::atomic<long> failed{0};
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < threads_n; ++t) {
    threads.emplace_back([&, t] {
      pondra::net::NetLoop loop;
      std::vector<std::unique_ptr<pondra::net::RestClient>> clients;
      std::vector<steady_clock::time_point> sent;
      std::vector<double> mine;
      int claimed = 0;
      for (int w = t; w < writers; w += threads_n) {
        clients.push_back(std::make_unique<pondra::net::RestClient>(loop, base));
        sent.emplace_back();
        auto* client = clients.back().get();
        client->ClaimGuest("bench-writer-" + std::to_string(w), [&, client](pondra::net::LoginReply r) {
          client->SetToken(r.token);
          ++claimed;
        });
      }
      loop.PollUntil([&] { return claimed == static_cast<int>(clients.size()); }, std::chrono::seconds(30));
      ++ready;
      while (!go) std::this_thread::yield();  // a tool, not a test: all writers start together
      long n = 0;
      std::function<void(std::size_t)> put = [&](std::size_t i) {
        const std::string key = "bench-writer-" + std::to_string(t + static_cast<int>(i) * threads_n);
        sent[i] = steady_clock::now();
        const nlohmann::json record = {{"UserName", key}, {"AccessToken", key}, {"LoginType", "Guest"},
                                       {"TotalWinningHands", static_cast<int>(n++ % 1000)}, {"TotalLoseHands", 0}};
        clients[i]->PutJson(pondra::net::RestClient::RecordPath(key), record, [&, i](pondra::net::JsonReply r) {
          if (!r.Ok()) {
            ++failed;
          } else if (!stop) {
            mine.push_back(duration<double, std::milli>(steady_clock::now() - sent[i]).count());
          }
          if (!stop) put(i);
        });
      };
      for (std::size_t i = 0; i < clients.size(); ++i) put(i);
      loop.PollUntil([&] { return stop.load(); }, std::chrono::seconds(600));
      loop.PollFor(milliseconds(300));  // answers in flight
      std::lock_guard lock(mutex);
      all.insert(all.end(), mine.begin(), mine.end());
    });
  }
  while (ready < threads_n) std::this_thread::sleep_for(milliseconds(10));
  const double cpu0 = CpuSeconds(server);
  const auto start = steady_clock::now();
  go = true;
  std::this_thread::sleep_for(duration<double>(seconds));
  stop = true;
  const double elapsed = duration<double>(steady_clock::now() - start).count();
  const double cpu = CpuSeconds(server) - cpu0;
  for (auto& t : threads) t.join();
  const std::string label = "record PUTs, " + std::to_string(writers) + " writers";
  Report(label.c_str(), std::move(all), elapsed, cpu);
  if (failed) std::printf("  %ld PUTs failed\n", failed.load());
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"pondra-records-bench: the leaderboard's top rows and record PUTs at a million records"};
  std::string store = "sqlite";
  int records = 1000000;
  double seconds = 5;
  int readers = 8;
  int writers = 64;
  int writer_threads = 8;
  int server_threads = 4;
  std::string server_binary = PONDRA_SERVER_BINARY;
  app.add_option("--store", store, "sqlite or postgres")->check(CLI::IsMember({"sqlite", "postgres"}))->capture_default_str();
  app.add_option("--records", records, "records in the collection")->capture_default_str();
  app.add_option("--seconds", seconds, "length of each phase")->capture_default_str();
  app.add_option("--readers", readers, "concurrent leaderboard readers in the second phase")->capture_default_str();
  app.add_option("--put-writers", writers, "concurrent record writers (0 skips the phase)")->capture_default_str();
  app.add_option("--writer-threads", writer_threads, "load threads the writers are spread over")->capture_default_str();
  app.add_option("--server-threads", server_threads, "the server's I/O threads")->capture_default_str();
  app.add_option("--server", server_binary, "the pondra-server to measure")->capture_default_str();
  CLI11_PARSE(app, argc, argv);

  const std::string dir = "/tmp/pondra-records-bench-" + std::to_string(::getpid());
  std::unique_ptr<Cluster> cluster;
  std::string db;
  if (store == "postgres") {
    cluster = std::make_unique<Cluster>(dir + "-pg");
    if (!cluster->ok()) {
      std::fprintf(stderr, "the PostgreSQL cluster did not start\n");
      return 1;
    }
    db = cluster->url();
  }
  std::filesystem::remove_all(dir);
  int status = 0;
  {
    ServerProcess server(server_binary, dir, server_threads, "", {"--creations-per-address", "0"}, db);
    if (server.port() == 0) {
      std::fprintf(stderr, "the server did not start\n");
      return 1;
    }
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    const auto fill_start = steady_clock::now();
    const bool filled = db.empty() ? FillSqlite(dir + "/load.db", records) : FillPostgres(db, records);
    if (!filled) return 1;
    std::printf("store %s, %d records filled in %.1f s, server %d I/O threads\n", store.c_str(), records,
                duration<double>(steady_clock::now() - fill_start).count(), server_threads);
    TopRows(base, 1, seconds, server.pid(), "leaderboard top 10, 1 reader");
    TopRows(base, readers, seconds, server.pid(), ("leaderboard top 10, " + std::to_string(readers) + " readers").c_str());
    if (writers > 0) Puts(base, writers, writer_threads, seconds, server.pid());
  }
  std::filesystem::remove_all(dir);
  return status;
}
