// pondra-http-attack: what picture requests and whole-collection reads cost pondra-server, and
// how much they slow everyone else (docs/performance.md, "Limits under attack"). Starts the
// server as a child process, fills its database directly, then runs each attack from threads
// of its own while a prober measures the latency of a cheap request.
#include <sqlite3.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "http_client.h"
#include "net_loop.h"
#include "server_process.h"
#include "websocket_connection.h"

namespace {

using namespace std::chrono;
using pondra::loadgen::CpuSeconds;
using pondra::loadgen::ResidentKiB;
using pondra::loadgen::ServerProcess;

struct Outcome {
  std::atomic<long> answers{0};
  std::atomic<long> refused{0};  // 429
  std::atomic<long> failed{0};
  std::atomic<long long> bytes{0};
};

// Runs `clients` closed loops of `path(i, n)` requests until `deadline`, each client on its own
// thread and loop.
void Attack(const std::string& base, int clients, steady_clock::time_point deadline,
            const std::function<std::string(int client, long n)>& path, Outcome& out) {
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      pondra::net::NetLoop loop;
      pondra::net::HttpClient http(loop);
      long n = 0;
      bool busy = false;
      while (steady_clock::now() < deadline) {
        if (!busy) {
          busy = true;
          http.Request("GET", base + path(c, n++), "", {}, [&](pondra::net::HttpResult r) {
            busy = false;
            if (r.status == 200) {
              ++out.answers;
              out.bytes += static_cast<long long>(r.body.size());
            } else if (r.status == 429) {
              ++out.refused;
            } else {
              ++out.failed;
            }
          });
        }
        loop.PollFor(milliseconds(5));
      }
      loop.PollUntil([&] { return !busy; }, seconds(20));
    });
  }
  for (auto& t : threads) t.join();
}

// Latencies of sequential GETs of `path` until `deadline`, in ms, sorted.
std::vector<double> Probe(const std::string& base, const std::string& path, steady_clock::time_point deadline) {
  pondra::net::NetLoop loop;
  pondra::net::HttpClient http(loop);
  std::vector<double> latencies;
  while (steady_clock::now() < deadline) {
    bool done = false;
    const auto start = steady_clock::now();
    http.Request("GET", base + path, "", {}, [&](pondra::net::HttpResult) { done = true; });
    loop.PollUntil([&] { return done; }, seconds(30));
    latencies.push_back(duration<double, std::milli>(steady_clock::now() - start).count());
  }
  std::sort(latencies.begin(), latencies.end());
  return latencies;
}

// Round trips of room-protocol pings, one at a time until `deadline`, in ms, sorted. The hello
// is version 1, which servers before and after the token change both accept.
std::vector<double> PingProbe(const std::string& rooms_url, steady_clock::time_point deadline) {
  using nlohmann::json;
  pondra::net::NetLoop loop;
  bool open = false, closed = false, greeted = false;
  long pongs = 0;
  pondra::net::WebSocketConnection::Handlers handlers;
  handlers.on_open = [&] { open = true; };
  handlers.on_closed = [&](const std::string&) { closed = true; };
  handlers.on_message = [&](std::span<const uint8_t> frame) {
    const json m = json::from_cbor(frame.begin(), frame.end(), true, false);
    const json list = m.value("op", "") == "batch" ? m["msgs"] : json::array({m});
    for (const auto& r : list) {
      if (r.value("op", "") == "connected") greeted = true;
      if (r.value("op", "") == "pong") ++pongs;
    }
  };
  pondra::net::WebSocketConnection ws(loop, std::move(handlers));
  ws.Open(rooms_url);
  loop.PollUntil([&] { return open || closed; }, seconds(5));
  ws.Send(json::to_cbor(json{{"op", "hello"}, {"protocol", 1}, {"game", "bench"}}));
  loop.PollUntil([&] { return greeted || closed; }, seconds(5));
  std::vector<double> latencies;
  while (greeted && !closed && steady_clock::now() < deadline) {
    const long before = pongs;
    const auto start = steady_clock::now();
    ws.Send(json::to_cbor(json{{"op", "ping"}, {"t", before}}));
    loop.PollUntil([&] { return pongs > before || closed; }, seconds(30));
    latencies.push_back(duration<double, std::milli>(steady_clock::now() - start).count());
  }
  std::sort(latencies.begin(), latencies.end());
  return latencies;
}

double Quantile(const std::vector<double>& sorted, double q) {
  return sorted.empty() ? 0
                        : sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(q * static_cast<double>(sorted.size())))];
}

bool Seed(const std::string& db_path, int records) {
  sqlite3* db = nullptr;
  if (sqlite3_open(db_path.c_str(), &db) != SQLITE_OK) return false;
  sqlite3_busy_timeout(db, 10000);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO user_records (key, body, updated_ms) VALUES (?1, ?2, 0)", -1, &insert, nullptr);
  for (int i = 0; i < records; ++i) {
    const std::string key = "device-" + std::to_string(1000000 + i);
    const std::string body = R"({"UserName":"player )" + std::to_string(i) + R"(","AccessToken":")" + key +
                             R"(","LoginType":"Guest","TotalWinningHands":)" + std::to_string(i % 97) + R"(,"TotalLoseHands":)" +
                             std::to_string(i % 13) + "}";
    sqlite3_bind_text(insert, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, body.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  const bool ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

struct PhaseFigures {
  double cpu_s = 0;
  long peak_rss_kib = 0;
  std::vector<double> probe;
  std::vector<double> ping;  // room-protocol round trips during the phase
};

// Runs `attack` for `seconds` while probing `probe_path`, sampling the server's memory.
PhaseFigures Phase(const ServerProcess& server, const std::string& base, const std::string& probe_path, int seconds_long,
                   const std::function<void(steady_clock::time_point)>& attack) {
  PhaseFigures figures;
  const double cpu_before = CpuSeconds(server.pid());
  const auto deadline = steady_clock::now() + seconds(seconds_long);
  std::atomic<bool> running{true};
  std::thread sampler([&] {
    while (running) {
      figures.peak_rss_kib = std::max(figures.peak_rss_kib, ResidentKiB(server.pid()));
      std::this_thread::sleep_for(milliseconds(20));  // a tool, not a test: sampling /proc
    }
  });
  std::thread prober([&] { figures.probe = Probe(base, probe_path, deadline); });
  const std::string rooms_url = "ws" + base.substr(4) + "/rooms";
  std::thread pinger([&] { figures.ping = PingProbe(rooms_url, deadline); });
  if (attack) attack(deadline);
  prober.join();
  pinger.join();
  running = false;
  sampler.join();
  figures.cpu_s = CpuSeconds(server.pid()) - cpu_before;
  return figures;
}

void PrintProbe(const char* what, const std::vector<double>& p) {
  std::printf("  %s: %zu probes, p50 %.2f ms, p99 %.2f ms\n", what, p.size(), Quantile(p, 0.5), Quantile(p, 0.99));
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"pondra-http-attack: picture and whole-collection floods against a pondra-server child process"};
  std::string server_binary = PONDRA_SERVER_BINARY;
  std::string work_dir = "/tmp/pondra-http-attack";
  int records = 100000, readers = 8, picture_clients = 32, seconds_long = 5, threads = 2;
  std::vector<std::string> server_flags;
  app.add_option("--server", server_binary, "pondra-server binary")->capture_default_str();
  app.add_option("--dir", work_dir, "work folder (emptied first)")->capture_default_str();
  app.add_option("--records", records, "records in the collection")->capture_default_str();
  app.add_option("--readers", readers, "clients reading /users.json in a loop")->capture_default_str();
  app.add_option("--picture-clients", picture_clients, "clients asking for pictures in a loop")->capture_default_str();
  app.add_option("--seconds", seconds_long, "length of each phase")->capture_default_str();
  app.add_option("--server-threads", threads, "server I/O threads")->capture_default_str();
  app.add_option("--server-flag", server_flags,
                 "extra server flag (repeat), e.g. --server-flag=--collection-reads-per-address=0");
  CLI11_PARSE(app, argc, argv);

  std::filesystem::remove_all(work_dir);
  ServerProcess server(server_binary, work_dir, threads, "", server_flags);
  if (server.port() <= 0) {
    std::fprintf(stderr, "the server did not start\n");
    return 1;
  }
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  if (!Seed((std::filesystem::path(work_dir) / "load.db").string(), records)) {
    std::fprintf(stderr, "cannot fill the database\n");
    return 1;
  }
  const std::string one_record = "/users/device-" + std::to_string(1000000 + records / 2) + ".json";
  std::printf("server %s, %d records, %d I/O threads, %d s per phase\n", server_binary.c_str(), records, threads, seconds_long);

  const PhaseFigures quiet = Phase(server, base, one_record, seconds_long, nullptr);
  std::printf("quiet: server CPU %.2f s, RSS peak %ld KiB\n", quiet.cpu_s, quiet.peak_rss_kib);
  PrintProbe("single-record GET", quiet.probe);
  PrintProbe("room ping", quiet.ping);

  for (const bool distinct : {false, true}) {
    Outcome pictures;
    const auto figures = Phase(server, base, "/healthz", seconds_long, [&](steady_clock::time_point deadline) {
      Attack(
          base, picture_clients, deadline,
          [&](int c, long n) {
            // Repeating: 100 ids over and over (what a leaderboard asks); distinct: never the same twice.
            const std::string id = distinct ? std::to_string(c) + "-" + std::to_string(n) : std::to_string(n % 100);
            return "/" + id + "/picture?g&width=512&height=512";
          },
          pictures);
    });
    const long answered = std::max(1L, pictures.answers.load());
    std::printf(
        "pictures 512x512, %d clients, %s ids: %ld answers (%ld failed), %.3f ms server CPU and %lld bytes each, RSS peak %ld "
        "KiB\n",
        picture_clients, distinct ? "distinct" : "100 repeating", pictures.answers.load(), pictures.failed.load(),
        1000.0 * figures.cpu_s / static_cast<double>(answered), pictures.bytes.load() / answered, figures.peak_rss_kib);
    PrintProbe("/healthz during it", figures.probe);
    PrintProbe("room ping during it", figures.ping);
  }

  Outcome collection;
  const auto figures = Phase(server, base, one_record, seconds_long, [&](steady_clock::time_point deadline) {
    Attack(
        base, readers, deadline, [](int, long) { return std::string("/users.json"); }, collection);
  });
  const long answered = std::max(1L, collection.answers.load());
  std::printf(
      "/users.json, %d readers: %ld answers, %ld refused (429), %ld failed; %lld bytes and %.1f ms server CPU per answer; RSS "
      "peak %ld KiB\n",
      readers, collection.answers.load(), collection.refused.load(), collection.failed.load(), collection.bytes.load() / answered,
      1000.0 * figures.cpu_s / static_cast<double>(answered), figures.peak_rss_kib);
  PrintProbe("single-record GET during it", figures.probe);
  PrintProbe("room ping during it", figures.ping);
  return 0;
}
