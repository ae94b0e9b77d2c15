// pondra-records-bench: the leaderboard's top-rows query, single-record GETs and record PUTs with
// a big collection, on SQLite or on PostgreSQL (docs/performance.md, "Records"). Starts
// pondra-server as a child process (and, for PostgreSQL, a throw-away cluster on loopback),
// fills the collection directly in the database, then measures over HTTP from threads of its
// own. With SQLite it then commits the same rows per transaction as the server did, straight
// into the same file, as the reference the server's PUT rate is compared with.
#include <libpq-fe.h>
#include <sqlite3.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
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
#include "lean_http.h"
#include "net_loop.h"
#include "rest_client.h"
#include "server_process.h"

namespace {

using namespace std::chrono;
using pondra::loadgen::CpuSeconds;
using pondra::loadgen::ServerProcess;

// %22 is an encoded double quote, so the field name and "FB" reach the server quoted. The filter
// matches the tenth of the filled records whose number is a multiple of 10.
constexpr const char* kLeaderboard = "/users.json?orderBy=%22TotalWinningHands%22&limitToLast=10&LoginType=%22FB%22";

// A throw-away PostgreSQL cluster for the run (the tests' script), stopped at the end.
class Cluster {
 public:
  // A failed start, or a url file that is missing or empty, leaves ok() false; main checks it
  // before using the address. The read stops at the first white space.
  explicit Cluster(std::string dir) : dir_(std::move(dir)) {
    ok_ = Run("start") == 0;
    std::ifstream(dir_ + "/url") >> url_;
  }
  ~Cluster() { Run("stop"); }
  bool ok() const { return ok_ && !url_.empty(); }
  std::string url() const { return url_; }

 private:
  int Run(const char* command) {
    // The shell splits this command into words, so dir_ must hold no spaces; main passes a /tmp
    // path ending in the process number and "-pg".
    return std::system((std::string("bash ") + PONDRA_PG_CLUSTER_SCRIPT + " " + command + " " + dir_).c_str());
  }
  std::string dir_;
  std::string url_;
  bool ok_ = false;
};

// One record in ten is "FB"; wins spread over 0..999, so the top rows are a tie of many.
bool FillSqlite(const std::string& path, int records) {
  // Nothing here creates user_records, so the server must already have started on this file.
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
  // The server has the same file open, so the insert waits up to 60 s for a lock instead of
  // failing at once.
  sqlite3_busy_timeout(db, 60000);
  // Record 210 becomes dev-0000210, an "FB" record with 210 * 7919 = 1662990 wins modulo 1000,
  // that is 990. "FB" numbers are multiples of 10, so their wins are too and 990 is their highest;
  // with a million records, 1000 of them share it.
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
  for (const std::string& sql : {"INSERT INTO user_records (key, body, updated_ms) SELECT 'dev-' || lpad(i::text, 7, '0'), "
                                 "'{\"UserName\":\"player ' || i || '\",\"AccessToken\":\"dev-' || lpad(i::text, 7, '0') || "
                                 "'\",\"LoginType\":\"' || (CASE WHEN i % 10 = 0 THEN 'FB' ELSE 'Guest' END) || "
                                 "'\",\"TotalWinningHands\":' || ((i::bigint * 7919) % 1000) || ',\"TotalLoseHands\":0}', 0 "
                                 "FROM generate_series(1, " +
                                     std::to_string(records) + ") AS i ON CONFLICT DO NOTHING",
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

// The input must already be sorted ascending. With 200 samples, q = 0.99 picks index 198; the min
// keeps q = 1 on the last element, and an empty list gives 0.
double Quantile(const std::vector<double>& sorted, double q) {
  return sorted.empty() ? 0
                        : sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(q * static_cast<double>(sorted.size())))];
}

void Report(const char* label, std::vector<double> latencies_ms, double elapsed_s, double server_cpu) {
  std::sort(latencies_ms.begin(), latencies_ms.end());
  std::printf("%-40s %9.0f /s   p50 %7.3f ms   p99 %7.3f ms   server CPU %5.2f cores\n", label,
              static_cast<double>(latencies_ms.size()) / elapsed_s, Quantile(latencies_ms, 0.5), Quantile(latencies_ms, 0.99),
              server_cpu / elapsed_s);
}

// `clients` closed loops of leaderboard queries on their own threads for `seconds`.
void TopRows(const std::string& base, int clients, double seconds, pid_t server, const char* label) {
  std::mutex mutex;
  std::vector<double> all;
  std::atomic<long> wrong{0};
  const double cpu0 = CpuSeconds(server);
  const auto start = steady_clock::now();
  // The cast is needed because a duration in double seconds does not convert implicitly to the
  // clock's integer ticks.
  const auto deadline = start + duration_cast<steady_clock::duration>(duration<double>(seconds));
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&] {
      // Each reader has its own loop and client, so the threads share only the atomic `wrong` and,
      // under the mutex, the merged list.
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
  // Taken after the joins, so requests begun before the deadline and finished after it are covered
  // by the elapsed time, and by the CPU reading that follows.
  const double elapsed = duration<double>(steady_clock::now() - start).count();
  Report(label, std::move(all), elapsed, CpuSeconds(server) - cpu0);
  if (wrong) std::printf("  %ld answers were not ten rows\n", wrong.load());
}

// The value of one /metrics line; -1 when it cannot be read.
double Metric(const std::string& base, const std::string& name) {
  pondra::net::NetLoop loop;
  pondra::net::HttpClient http(loop);
  std::string text;
  bool done = false;
  http.Request("GET", base + "/metrics", "", {}, [&](pondra::net::HttpResult r) {
    text = r.body;
    done = true;
  });
  loop.PollUntil([&] { return done; }, std::chrono::seconds(10));
  // The leading newline and trailing space make the whole name match, so neither a "# HELP" line
  // nor a longer name that starts the same is taken. The + 2 in the next line skips those two
  // characters.
  const std::size_t at = text.find("\n" + name + " ");
  return at == std::string::npos ? -1 : std::stod(text.substr(at + name.size() + 2));
}

// ClaimWriters, Puts and SqliteReference all build their keys here, so the tokens fit the PUTs and
// the reference updates the same rows. The prefix differs from the filled "dev-" keys, which the
// PUT phase therefore leaves alone.
std::string WriterKey(std::size_t writer) { return "bench-writer-" + std::to_string(writer); }

std::string RecordBody(const std::string& key, uint64_t n) {
  return nlohmann::json{{"UserName", key},
                        {"AccessToken", key},
                        {"LoginType", "Guest"},
                        {"TotalWinningHands", static_cast<int>(n % 1000)},
                        {"TotalLoseHands", 0}}
      .dump();
}

// `connections` closed loops of single-record GETs, each of a random key of the collection.
void Gets(int port, std::size_t connections, int threads, double seconds, int records, pid_t server) {
  using pondra::records_bench::RunHttpLoad;
  const auto result = RunHttpLoad(port, connections, threads, seconds, server, [records](std::size_t c, uint64_t n) {
    // Mixes connection and request number into 1..records, the range the fill used, so `records`
    // must be at least 1. With a million records, connection 0's request 1 gives 1 + 40503, key
    // dev-0040504. The sequence is the same on every run, and unsigned overflow merely wraps.
    const uint64_t i = 1 + (c * 2654435761u + n * 40503u) % static_cast<uint64_t>(records);
    char request[128];
    std::snprintf(request, sizeof request, "GET /users/dev-%07llu.json HTTP/1.1\r\nHost: bench\r\n\r\n",
                  static_cast<unsigned long long>(i));
    return std::string(request);
  });
  const std::string label = "single-record GETs, " + std::to_string(connections) + " connections";
  Report(label.c_str(), result.latencies_ms, result.seconds, result.server_cpu);
  if (result.wrong) std::printf("  %ld answers were not 200\n", result.wrong);
}

// `rate` counts only PUTs answered with the expected status. `rows_per_commit` stays 0 when no
// commits were seen, and main then skips the reference for that round.
struct PutFigures {
  double rate = 0;
  double rows_per_commit = 0;
  double seconds = 0;
};

// Claims each writer's guest key (through the game's own client); their tokens, in order.
std::vector<std::string> ClaimWriters(const std::string& base, int writers) {
  // Sized before any request goes out, so each callback can store by writer number whatever order
  // the answers come in. Puts relies on that order to pair token and key.
  std::vector<std::string> tokens(static_cast<std::size_t>(writers));
  pondra::net::NetLoop loop;
  // Keeps each client alive until the loop below has delivered its reply; the claims are all
  // started first and then wait together.
  std::vector<std::unique_ptr<pondra::net::RestClient>> clients;
  int claimed = 0;
  for (int w = 0; w < writers; ++w) {
    clients.push_back(std::make_unique<pondra::net::RestClient>(loop, base));
    clients.back()->ClaimGuest(WriterKey(static_cast<std::size_t>(w)), [&, w](pondra::net::LoginReply r) {
      tokens[static_cast<std::size_t>(w)] = r.token;
      ++claimed;
    });
  }
  // Gives up after 30 s; a writer whose reply has not come by then keeps an empty token.
  loop.PollUntil([&] { return claimed == writers; }, std::chrono::seconds(30));
  return tokens;
}

// One closed-loop writer per token, each its own guest key and connection, on `threads` load
// threads.
PutFigures Puts(const std::string& base, int port, const std::vector<std::string>& tokens, int threads, double seconds,
                pid_t server) {
  const int writers = static_cast<int>(tokens.size());
  const double commits0 = Metric(base, "pondra_record_commits_total");
  const double puts0 = Metric(base, "pondra_record_puts_total");
  using pondra::records_bench::RunHttpLoad;
  const auto result =
      RunHttpLoad(port, static_cast<std::size_t>(writers), threads, seconds, server, [&tokens](std::size_t c, uint64_t n) {
        const std::string key = WriterKey(c);
        const std::string body = RecordBody(key, n);
        return "PUT /users/" + key + ".json HTTP/1.1\r\nHost: bench\r\nAuthorization: Bearer " + tokens[c] +
               "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
      });
  const double commits = Metric(base, "pondra_record_commits_total") - commits0;
  const double puts = Metric(base, "pondra_record_puts_total") - puts0;
  const std::string label = "record PUTs, " + std::to_string(writers) + " writers";
  Report(label.c_str(), result.latencies_ms, result.seconds, result.server_cpu);
  PutFigures figures;
  figures.rate = static_cast<double>(result.latencies_ms.size()) / result.seconds;
  figures.seconds = result.seconds;
  figures.rows_per_commit = commits > 0 ? puts / commits : 0;
  std::printf("  %.0f commits, %.1f PUTs per commit\n", commits, figures.rows_per_commit);
  if (result.wrong) std::printf("  %ld PUTs failed\n", result.wrong);
  return figures;
}

// SQLite itself, on the same file with the same settings: transactions of `rows` upserts of the
// writers' records, one after the other on one connection, for `seconds`. Rows per second.
double SqliteReference(const std::string& path, int writers, double rows_per_commit, double seconds) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return 0;
  sqlite3_busy_timeout(db, 5000);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  sqlite3_stmt* upsert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO user_records (key, body, updated_ms) VALUES (?1, ?2, ?3) "
                     "ON CONFLICT(key) DO UPDATE SET body = excluded.body, updated_ms = excluded.updated_ms",
                     -1, &upsert, nullptr);
  const auto rows = std::max<long>(1, std::lround(rows_per_commit));
  long written = 0, commits = 0;
  uint64_t n = 0;
  const auto start = steady_clock::now();
  const auto deadline = start + duration_cast<steady_clock::duration>(duration<double>(seconds));
  while (steady_clock::now() < deadline) {
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "reference: %s\n", sqlite3_errmsg(db));
      break;
    }
    for (long r = 0; r < rows; ++r, ++n) {
      // Each key's own count goes up by one a write, as each writer's does.
      const std::string key = WriterKey(n % static_cast<uint64_t>(writers));
      const std::string body = RecordBody(key, n / static_cast<uint64_t>(writers));
      sqlite3_bind_text(upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(upsert, 2, body.data(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int64(upsert, 3, duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
      if (sqlite3_step(upsert) != SQLITE_DONE) std::fprintf(stderr, "reference: %s\n", sqlite3_errmsg(db));
      sqlite3_reset(upsert);
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) std::fprintf(stderr, "reference commit failed\n");
    written += rows;
    ++commits;
  }
  const double elapsed = duration<double>(steady_clock::now() - start).count();
  sqlite3_finalize(upsert);
  sqlite3_close(db);
  std::printf("%-40s %9.0f rows/s   %ld commits of %ld rows\n", "SQLite itself, same commits", written / elapsed, commits, rows);
  return written / elapsed;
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
  int get_connections = 64;
  int put_rounds = 5;
  int server_threads = 4;
  std::string server_cpus;
  std::string server_binary = PONDRA_SERVER_BINARY;
  app.add_option("--store", store, "sqlite or postgres")->check(CLI::IsMember({"sqlite", "postgres"}))->capture_default_str();
  app.add_option("--records", records, "records in the collection")->capture_default_str();
  app.add_option("--seconds", seconds, "length of each phase")->capture_default_str();
  app.add_option("--readers", readers, "concurrent leaderboard readers in the second phase (0 skips both)")
      ->capture_default_str();
  app.add_option("--put-writers", writers, "concurrent record writers (0 skips the phase)")->capture_default_str();
  app.add_option("--writer-threads", writer_threads, "load threads the writers and the GET connections are spread over")
      ->capture_default_str();
  app.add_option("--get-connections", get_connections, "connections of single-record GETs (0 skips the phase)")
      ->capture_default_str();
  app.add_option("--put-rounds", put_rounds, "rounds the PUT phase is cut into, each followed by SQLite itself for as long")
      ->capture_default_str();
  app.add_option("--server-cpus", server_cpus, "cores the server is pinned to (a taskset list)");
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
    ServerProcess server(server_binary, dir, server_threads, server_cpus, {"--creations-per-address", "0"}, db);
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
    if (readers > 0) {
      TopRows(base, 1, seconds, server.pid(), "leaderboard top 10, 1 reader");
      TopRows(base, readers, seconds, server.pid(), ("leaderboard top 10, " + std::to_string(readers) + " readers").c_str());
    }
    if (get_connections > 0) {
      Gets(server.port(), static_cast<std::size_t>(get_connections), writer_threads, seconds, records, server.pid());
    }
    // The disk is shared and its flushes vary by the second: PUT phases and SQLite itself
    // alternate in short rounds (the server idle during the reference, its file open), and the
    // totals are compared.
    const auto tokens = writers > 0 ? ClaimWriters(base, writers) : std::vector<std::string>();
    double server_puts = 0, server_seconds = 0, reference_rows = 0, reference_seconds = 0;
    for (int round = 0; round < (writers > 0 ? put_rounds : 0); ++round) {
      const PutFigures puts = Puts(base, server.port(), tokens, writer_threads, seconds / put_rounds, server.pid());
      server_puts += puts.rate * puts.seconds;
      server_seconds += puts.seconds;
      if (!db.empty() || puts.rows_per_commit <= 0) continue;
      reference_rows +=
          SqliteReference(dir + "/load.db", writers, puts.rows_per_commit, seconds / put_rounds) * (seconds / put_rounds);
      reference_seconds += seconds / put_rounds;
    }
    if (server_seconds > 0) {
      std::printf("record PUTs over all %d rounds: %.0f /s\n", put_rounds, server_puts / server_seconds);
    }
    if (reference_seconds > 0) {
      const double reference = reference_rows / reference_seconds;
      std::printf("SQLite itself over all rounds: %.0f rows/s; server PUTs / SQLite itself: %.2f\n", reference,
                  server_puts / server_seconds / reference);
    }
  }
  std::filesystem::remove_all(dir);
  return status;
}
