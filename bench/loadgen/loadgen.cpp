// pondra-loadgen: R rooms of 4 clients against a pondra-server child process on loopback.
// Phases: connect (memory per idle connection), join all, closed-loop ping round trips,
// open-loop events at each rate per client (16-byte byte string plus the send time, relayed
// to the other three), and closed-loop record PUTs. See docs/performance.md. The room clients
// are the load generator's own lean ones (lean_worker.h) unless --client library asks for
// pondra_net's RoomClient.
#include <sched.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "cluster_bench.h"
#include "lean_worker.h"
#include "load_phase.h"
#include "load_stats.h"
#include "net_loop.h"
#include "rest_client.h"
#include "room_client.h"
#include "server_process.h"

namespace pondra::loadgen {
namespace {

// One RoomClient with its place in the load: seat 0 creates the room and seats 1 to 3 join it. The
// callbacks run while the owning worker polls its loop, so the plain fields need no lock as long
// as one thread does all the polling.
class LoadClient : public net::RoomListener {
 public:
  // The listener is this object's own address, so a LoadClient must stay where it was built;
  // LibraryWorker holds each one through a unique_ptr for that.
  LoadClient(net::NetLoop& loop, Shared& shared, int room, int seat)
      : shared_(shared), room_(room), seat_(seat), client_(loop), payload_(16, 0xAB) {
    client_.SetListener(this);
  }
  void Connect(const std::string& url) {
    client_.Connect(url, "0.5", "load-" + std::to_string(room_) + "-" + std::to_string(seat_));
  }
  void Create() { client_.CreateRoom(RoomName(), net::RoomOptions{4, false, true, 60000, 60000}); }
  void Join() { client_.JoinRoom(RoomName()); }
  // One send time is kept, so a client may have one ping in flight: the next leaves from OnPong,
  // after the answer to the last has been recorded.
  void StartPing() {
    ping_sent_us_ = NowUs();
    client_.Ping();
  }
  bool creator() const { return seat_ == 0; }

  // Sends whatever events are due at `now_us` for the current rate.
  void SendDue(int64_t now_us, std::vector<uint32_t>&) {
    // Sends are open-loop: they follow the clock and don't wait for deliveries, so a slow server
    // can't lower the offered load.
    const double rate = shared_.rate_per_client.load();
    if (rate <= 0) return;
    const auto interval = static_cast<int64_t>(1e6 / rate);
    // Zero marks a schedule that hasn't started. At 50 events a second the interval is 20000 us,
    // and room 1, seat 2 gets (7919 + 209458) % 20000 = 17377, so its first event is due 17.377 ms
    // from now. Without the offset all clients would send at the same instant.
    if (next_send_us_ == 0) next_send_us_ = now_us + (room_ * 7919 + seat_ * 104729) % interval;  // spread starts
    // Catches up after a delay: with an interval of 20000, a next send at 100000 and now at
    // 145000, three events leave, 45, 25 and 5 ms late, and the next is due at 160000.
    while (next_send_us_ <= now_us) {
      if (shared_.measuring.load(std::memory_order_relaxed)) NoteLag(shared_, now_us - next_send_us_);
      // The event carries the time it really leaves, not the time it was due, so a late load
      // thread doesn't count as server latency; that delay goes to NoteLag instead.
      client_.RaiseEvent(1, {{"p", payload_}, {"t", static_cast<int32_t>(now_us)}}, false);
      // Steps from the due time and not from now, which keeps the average rate when a pass comes
      // late.
      next_send_us_ += interval;
    }
  }
  void ResetSchedule() { next_send_us_ = 0; }

  void OnConnectedToMaster() override { shared_.connected++; }
  void OnConnectFailed(const std::string&) override { shared_.failures++; }
  void OnDisconnected(const std::string&) override { shared_.failures++; }
  // Creators have to arrive here too: main waits for one join per room before it lets the other
  // seats in.
  void OnJoinedRoom() override { shared_.joined++; }
  void OnJoinRoomFailed(int, const std::string&) override { shared_.failures++; }
  void OnCreateRoomFailed(int, const std::string&) override { shared_.failures++; }
  void OnPong(int) override {
    // A pong that comes after the phase has moved on ends the chain, and the next Ping phase
    // starts a new one. Without this test pings would run on into the event phases.
    if (shared_.phase.load() != Phase::Ping) return;
    Record(static_cast<uint32_t>(NowUs() - ping_sent_us_));
    StartPing();
  }
  void OnEvent(uint8_t, const net::Table& data, int) override {
    const auto* sent = net::Find<int32_t>(data, "t");
    if (!sent) return;
    // The send time travelled as 32 bits, so the arrival time is cut the same way before
    // subtracting. Sender and receiver live in one process and read the same NowUs, so no clocks
    // need matching.
    Record(static_cast<uint32_t>(static_cast<int32_t>(NowUs()) - *sent));
  }

  // Index i of both vectors describes one sample. The worker thread appends without a lock, and
  // Harvest empties them from the main thread, which is sound only while the worker is paused.
  std::vector<uint32_t> local_samples;
  std::vector<uint32_t> local_sample_ms;

 private:
  std::string RoomName() const { return "load-" + std::to_string(room_); }
  void Record(uint32_t us) {
    // What counts is the moment of arrival: an event sent during the warm-up but delivered after
    // measuring began is a sample, and one delivered after its end is not.
    if (!shared_.measuring.load(std::memory_order_relaxed)) return;
    local_samples.push_back(us);
    local_sample_ms.push_back(static_cast<uint32_t>(NowUs() / 1000));
  }

  Shared& shared_;
  int room_;
  int seat_;
  net::RoomClient client_;
  net::Bytes payload_;
  int64_t ping_sent_us_ = 0;
  int64_t next_send_us_ = 0;
};

// One client thread of RoomClients: its own loop and its share of the rooms.
class LibraryWorker final : public Worker {
 public:
  LibraryWorker(Shared& shared, std::string url) : shared_(shared), url_(std::move(url)) {}
  void Add(int room) override {
    for (int seat = 0; seat < 4; ++seat) clients_.push_back(std::make_unique<LoadClient>(loop_, shared_, room, seat));
  }
  void Start() override {
    thread_ = std::thread([this] { Run(); });
  }
  void Join() override { thread_.join(); }
  // Moves this worker's samples into the shared list (called between phases, worker paused).
  void Harvest() override {
    std::lock_guard lock(shared_.samples_mutex);
    for (auto& c : clients_) {
      shared_.samples.insert(shared_.samples.end(), c->local_samples.begin(), c->local_samples.end());
      shared_.sample_ms.insert(shared_.sample_ms.end(), c->local_sample_ms.begin(), c->local_sample_ms.end());
      c->local_samples.clear();
      c->local_sample_ms.clear();
    }
  }

 private:
  void Run() {
    Phase seen = Phase::Connect;
    for (auto& c : clients_) c->Connect(url_);
    std::vector<uint32_t> scratch;
    while (true) {
      const Phase phase = shared_.phase.load();
      if (phase == Phase::Stop) break;
      // The work of entering a phase is done once, on the first pass that sees it. A phase set and
      // replaced between two passes would be missed, so main holds each one until its effect shows
      // or a time has passed.
      if (phase != seen) {
        seen = phase;
        for (auto& c : clients_) {
          if (phase == Phase::Create && c->creator()) c->Create();
          // The other seats join in a later phase than the creators, because the room has to exist
          // by then.
          if (phase == Phase::Join && !c->creator()) c->Join();
          if (phase == Phase::Ping) c->StartPing();
          // Without the reset, the due time left from the previous rate would lie far in the past,
          // and SendDue would send the whole backlog at once.
          if (phase == Phase::Events) c->ResetSchedule();
        }
      }
      if (phase == Phase::Events) {
        const int64_t now = NowUs();
        for (auto& c : clients_) c->SendDue(now, scratch);
      }
      if (phase == Phase::Idle) {
        // Main clears measuring before it sets Idle, so once this thread has seen Idle, Record
        // drops whatever the polling below delivers. That leaves the sample vectors untouched
        // while Harvest reads them, though the connections are still served.
        paused = true;
        loop_.PollFor(std::chrono::milliseconds(1));
        continue;
      }
      // Cleared on leaving Idle, so that the wait at the end of the next phase can't mistake this
      // pause for its own.
      paused = false;
      // While events run, the loop must be back at SendDue in time for the next due event, so it
      // doesn't spend a millisecond in PollFor as the other phases do.
      if (phase == Phase::Events) {
        loop_.Poll();
      } else {
        loop_.PollFor(std::chrono::milliseconds(1));
      }
    }
  }

  Shared& shared_;
  std::string url_;
  // Declared before clients_, so it is destroyed after them: the clients hold a reference to this
  // loop.
  net::NetLoop loop_;
  std::vector<std::unique_ptr<LoadClient>> clients_;
  std::thread thread_;
};

// Pins the calling thread (and the threads it starts later) to a list such as "2-9" or "2,4".
bool PinTo(const std::string& list) {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::stringstream items(list);
  std::string item;
  while (std::getline(items, item, ',')) {
    // "2-9,12" gives two items: the first sets cores 2 to 9, the second has no dash and sets core
    // 12 alone. Text that isn't a number makes stoi throw, and the whole list is refused.
    const auto dash = item.find('-');
    try {
      const int first = std::stoi(item.substr(0, dash));
      const int last = dash == std::string::npos ? first : std::stoi(item.substr(dash + 1));
      for (int cpu = first; cpu <= last; ++cpu) CPU_SET(cpu, &set);
    } catch (const std::exception&) {
      return false;
    }
  }
  // Pid 0 means the calling thread. Threads already running keep their cores, so the workers have
  // to be started after this.
  return sched_setaffinity(0, sizeof set, &set) == 0;
}

// The server's system calls over one measured phase, counted by `perf stat` on its process:
// all of them, and the kinds the relay makes. Empty when perf is missing or not allowed.
class SyscallCounter {
 public:
  SyscallCounter(pid_t pid, double seconds) {
    if (pid <= 0) return;
    std::string events = "raw_syscalls:sys_enter";
    for (const char* name : kKinds) events += std::string(",syscalls:sys_enter_") + name;
    const std::string command =
        "perf stat -x, -e " + events + " -p " + std::to_string(pid) + " -- sleep " + std::to_string(seconds) + " 2>&1";
    pipe_ = popen(command.c_str(), "r");
  }
  ~SyscallCounter() {
    if (pipe_) pclose(pipe_);
  }
  // Waits for perf's end: (name, count) for every counter it reported.
  std::vector<std::pair<std::string, double>> Finish() {
    std::vector<std::pair<std::string, double>> counts;
    if (!pipe_) return counts;
    char line[512];
    while (std::fgets(line, sizeof line, pipe_)) {
      std::stringstream fields(line);
      std::string value, unit, event;
      if (!std::getline(fields, value, ',') || !std::getline(fields, unit, ',') || !std::getline(fields, event, ',')) continue;
      try {
        const double n = std::stod(value);
        const auto colon = event.rfind(':');
        std::string name = colon == std::string::npos ? event : event.substr(colon + 1);
        if (name.rfind("sys_enter_", 0) == 0) name = name.substr(10);
        if (name == "sys_enter") name = "all";
        if (n > 0 || name == "all") counts.emplace_back(name, n);
      } catch (const std::exception&) {
      }
    }
    pclose(pipe_);
    pipe_ = nullptr;
    return counts;
  }

 private:
  static constexpr const char* kKinds[] = {"sendmsg", "sendto",     "write",       "writev", "recvmsg",         "recvfrom",
                                           "read",    "epoll_wait", "epoll_pwait", "futex",  "clock_nanosleep", "epoll_ctl"};
  FILE* pipe_ = nullptr;
};

}  // namespace
}  // namespace pondra::loadgen

int main(int argc, char** argv) {
  using namespace pondra::loadgen;
  CLI::App app{"pondra-loadgen: rooms of 4 clients against pondra-server on loopback"};
  int rooms = 100;
  int client_threads = 4;
  int server_threads = 2;
  double seconds = 5;
  std::vector<double> rates = {10, 50};
  int put_writers = 32;
  std::string server_binary = PONDRA_SERVER_BINARY;
  std::string work_dir = "/tmp/pondra-loadgen";
  std::string client_kind = "lean";
  std::string server_cpus, client_cpus;
  app.add_option("--rooms", rooms, "rooms of 4 clients")->capture_default_str();
  app.add_option("--client-threads", client_threads, "threads of the load generator")->capture_default_str();
  app.add_option("--server-threads", server_threads, "I/O threads of the server")->capture_default_str();
  app.add_option("--seconds", seconds, "length of each measured phase")->capture_default_str();
  app.add_option("--rates", rates, "events per second per client, one phase each")->delimiter(',');
  app.add_option("--put-writers", put_writers, "concurrent record writers (0 skips the phase)")->capture_default_str();
  app.add_option("--server-binary", server_binary, "pondra-server to start")->capture_default_str();
  app.add_option("--work-dir", work_dir, "database and port file of the server")->capture_default_str();
  app.add_option("--client", client_kind, "room clients: lean (the load generator's own) or library (RoomClient)")
      ->check(CLI::IsMember({"lean", "library"}))
      ->capture_default_str();
  bool spin = false;
  app.add_flag("--spin", spin, "lean load threads poll without sleeping while events run (no wake-ups for the server to pay)");
  bool cache_events = false;
  app.add_flag("--cache", cache_events,
               "lean clients send every event with cache:true, as the game does (kept in the rooms' caches)");
  app.add_option("--server-cpus", server_cpus, "cores for the server, a taskset list such as 0-1");
  app.add_option("--client-cpus", client_cpus, "cores for the load threads, such as 2-9");
  ClusterBenchOptions cluster;
  cluster.nodes = 1;  // one node alone unless asked
  app.add_option("--nodes", cluster.nodes, "with 2 or more: rooms across that many nodes sharing Redis (cluster_bench.h)")
      ->capture_default_str();
  app.add_option("--redis", cluster.redis, "with --nodes: HOST:PORT of a running Redis (default: a redis-server of its own)");
  app.add_option("--rate", cluster.rate, "with --nodes: events per second per client")->capture_default_str();
  app.add_option("--join-rate", cluster.join_rate, "with --nodes: joins per second of the paced join run")->capture_default_str();
  std::vector<std::string> server_flags;
  app.add_option("--server-flag", server_flags, "a flag passed to the server, such as --server-flag=--threads=4");
  uint32_t window_ms = 250;
  app.add_option("--window-ms", window_ms, "also print the best, median and worst p99 of windows this long (0: not)")
      ->capture_default_str();
  bool print_windows = false;
  app.add_flag("--print-windows", print_windows, "also print the p99 of every window, in time order");
  bool count_syscalls = false;
  app.add_flag("--syscalls", count_syscalls,
               "count the server's system calls over each measured phase with perf stat (costs the server a little)");
  CLI11_PARSE(app, argc, argv);
  if (cluster.nodes > 1) {
    cluster.rooms = rooms;
    cluster.client_threads = client_threads;
    cluster.server_threads = server_threads;
    cluster.seconds = seconds;
    cluster.server_binary = server_binary;
    cluster.work_dir = work_dir;
    return RunClusterBench(cluster);
  }

  std::filesystem::remove_all(work_dir);
  std::vector<std::string> extra = {"--creations-per-address", "0"};
  extra.insert(extra.end(), server_flags.begin(), server_flags.end());
  ServerProcess server(server_binary, work_dir, server_threads, server_cpus, extra);
  if (!client_cpus.empty() && !PinTo(client_cpus)) {  // after the spawn, which must not inherit it
    std::fprintf(stderr, "cannot pin the load threads to %s\n", client_cpus.c_str());
    return 1;
  }
  if (server.port() == 0) {
    std::fprintf(stderr, "server did not start\n");
    return 1;
  }
  const std::string http = "http://127.0.0.1:" + std::to_string(server.port());
  const std::string url = "ws://127.0.0.1:" + std::to_string(server.port()) + "/rooms";
  std::printf("server pid %d on port %d, %d server threads; %d rooms x 4 %s clients on %d threads\n", server.pid(), server.port(),
              server_threads, rooms, client_kind.c_str(), client_threads);
  if (!server_cpus.empty() || !client_cpus.empty()) {
    std::printf("server on cores %s, load threads on cores %s\n", server_cpus.empty() ? "any" : server_cpus.c_str(),
                client_cpus.empty() ? "any" : client_cpus.c_str());
  }

  Shared shared;
  shared.spin = spin;
  shared.cache_events = cache_events;
  std::vector<std::unique_ptr<Worker>> workers;
  for (int t = 0; t < client_threads; ++t) {
    if (client_kind == "library") {
      workers.push_back(std::make_unique<LibraryWorker>(shared, url));
    } else {
      workers.push_back(std::make_unique<LeanWorker>(shared, "127.0.0.1", server.port()));
    }
  }
  for (int r = 0; r < rooms; ++r) workers[r % client_threads]->Add(r);

  const int clients = rooms * 4;
  const long rss_before = ResidentKiB(server.pid());
  for (auto& w : workers) w->Start();
  if (!WaitFor([&] { return shared.connected.load() >= clients; }, 60)) {
    std::fprintf(stderr, "only %d of %d clients connected (%d failures)\n", shared.connected.load(), clients,
                 shared.failures.load());
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the server settle its buffers
  const long rss_idle = ResidentKiB(server.pid());
  std::printf("\nidle connections: %d, server RSS %ld KiB -> %ld KiB: %.1f KiB per idle connection\n", clients, rss_before,
              rss_idle, static_cast<double>(rss_idle - rss_before) / clients);

  auto t0 = Clock::now();
  shared.phase = Phase::Create;
  WaitFor([&] { return shared.joined.load() >= rooms; }, 60);
  shared.phase = Phase::Join;
  WaitFor([&] { return shared.joined.load() >= clients; }, 60);
  const double join_s = std::chrono::duration<double>(Clock::now() - t0).count();
  std::printf("joins: %d in %.3f s = %.0f joins/s (failures %d)\n", shared.joined.load(), join_s, shared.joined.load() / join_s,
              shared.failures.load());

  auto measure = [&](Phase phase, const char* label, double rate) {
    shared.rate_per_client = rate;
    shared.samples.clear();
    shared.sample_ms.clear();
    shared.late_ms.clear();
    shared.phase = phase;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // warm-up, not counted
    const double cpu0 = CpuSeconds(server.pid());
    const double own0 = CpuSeconds(getpid());
    shared.max_send_lag_us = 0;
    shared.max_wake_lag_us = 0;
    SyscallCounter syscalls(count_syscalls ? server.pid() : 0, seconds);
    shared.measuring = true;
    t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    shared.measuring = false;
    const std::vector<std::pair<std::string, double>> calls = syscalls.Finish();
    const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = CpuSeconds(server.pid()) - cpu0;
    const double own = CpuSeconds(getpid()) - own0;
    shared.phase = Phase::Idle;
    WaitFor([&] { return std::all_of(workers.begin(), workers.end(), [](auto& w) { return w->paused.load(); }); }, 10);
    for (auto& w : workers) w->Harvest();
    auto& s = shared.samples;
    const uint64_t count = s.size();  // one sample for each report counted
    const std::vector<WindowPercentile> windows = WindowPercentiles(s, shared.sample_ms, window_ms, 0.99);
    const double p50 = Percentile(s, 0.50) / 1000.0;
    const double p99 = Percentile(s, 0.99) / 1000.0;
    std::printf("%-28s %12.0f /s   p50 %7.2f ms   p99 %7.2f ms   server CPU %5.2f cores", label,
                static_cast<double>(count) / elapsed, p50, p99, cpu / elapsed);
    std::printf("   (load threads %.2f cores", own / elapsed);
    if (phase == Phase::Events) {
      std::printf(", sends up to %.1f ms late, timed wake-ups up to %.1f ms late", shared.max_send_lag_us.load() / 1000.0,
                  shared.max_wake_lag_us.load() / 1000.0);
    }
    std::printf(")\n");
    if (windows.size() > 1) {
      // A window whose tail is high while a load thread was late says less about the server.
      std::vector<uint32_t> p99s;
      std::size_t over = 0, over_while_late = 0;
      for (const auto& w : windows) {
        p99s.push_back(w.value);
        if (w.value < 500) continue;
        ++over;
        over_while_late += std::any_of(shared.late_ms.begin(), shared.late_ms.end(),
                                       [&](uint32_t ms) { return ms >= w.start_ms && ms < w.start_ms + window_ms; });
      }
      const double worst = *std::max_element(p99s.begin(), p99s.end()) / 1000.0;
      const double best = *std::min_element(p99s.begin(), p99s.end()) / 1000.0;
      const double median = Percentile(p99s, 0.5) / 1000.0;
      std::printf("%-28s p99 of each %u ms: best %.2f, median %.2f, worst %.2f ms; %zu of %zu windows at 0.5 ms or more", "",
                  window_ms, best, median, worst, over, windows.size());
      if (phase == Phase::Events) std::printf(" (%zu of them while a load thread was 0.5 ms late)", over_while_late);
      std::printf("\n");
      if (print_windows) {
        for (const auto& w : windows) std::printf(" %.2f", w.value / 1000.0);
        std::printf("\n");
      }
    }
    if (!calls.empty() && count > 0) {
      std::printf("%-28s", "  server syscalls per report");
      for (const auto& [name, n] : calls) std::printf("  %s %.3f", name.c_str(), n / static_cast<double>(count));
      std::printf("\n");
    }
  };

  std::printf("\n");
  measure(Phase::Ping, "ping round trips", 0);
  for (const double rate : rates) {
    char label[64];
    std::snprintf(label, sizeof label, "events delivered @%g/s/client", rate);
    measure(Phase::Events, label, rate);
  }
  shared.phase = Phase::Stop;
  for (auto& w : workers) w->Join();
  workers.clear();

  if (put_writers > 0) {
    // Closed-loop record PUTs: each writer owns one guest key and writes it again on each answer.
    pondra::net::NetLoop loop;
    std::vector<std::unique_ptr<pondra::net::RestClient>> writers;
    std::vector<uint32_t> latencies;
    std::atomic<bool> running{true};
    int done_claims = 0;
    uint64_t puts = 0;
    std::vector<int64_t> sent_at(put_writers);
    std::function<void(int)> put = [&](int w) {
      const std::string key = "load-device-" + std::to_string(w);
      sent_at[w] = NowUs();
      const nlohmann::json record = {{"UserName", key},
                                     {"AccessToken", key},
                                     {"LoginType", "Guest"},
                                     {"TotalWinningHands", static_cast<int>(puts % 1000)},
                                     {"TotalLoseHands", 0}};
      writers[w]->PutJson(pondra::net::RestClient::RecordPath(key), record, [&, w](pondra::net::JsonReply r) {
        if (!running || !r.Ok()) return;
        ++puts;
        latencies.push_back(static_cast<uint32_t>(NowUs() - sent_at[w]));
        put(w);
      });
    };
    for (int w = 0; w < put_writers; ++w) {
      writers.push_back(std::make_unique<pondra::net::RestClient>(loop, http));
      writers[w]->ClaimGuest("load-device-" + std::to_string(w), [&, w](pondra::net::LoginReply r) {
        writers[w]->SetToken(r.token);
        ++done_claims;
      });
    }
    loop.PollUntil([&] { return done_claims == put_writers; }, std::chrono::seconds(10));
    for (int w = 0; w < put_writers; ++w) put(w);
    loop.PollUntil([] { return false; }, std::chrono::milliseconds(500));
    puts = 0;
    latencies.clear();
    const double cpu0 = CpuSeconds(server.pid());
    t0 = Clock::now();
    loop.PollUntil([] { return false; }, std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
    const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    running = false;
    const uint64_t counted = puts;
    const double cpu = CpuSeconds(server.pid()) - cpu0;
    std::printf("%-28s %12.0f /s   p50 %7.2f ms   p99 %7.2f ms   server CPU %5.2f cores\n",
                ("record PUTs, " + std::to_string(put_writers) + " writers").c_str(), static_cast<double>(counted) / elapsed,
                Percentile(latencies, 0.5) / 1000.0, Percentile(latencies, 0.99) / 1000.0, cpu / elapsed);
    loop.PollUntil([] { return false; }, std::chrono::milliseconds(200));
  }
  return 0;
}
