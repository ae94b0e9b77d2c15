#include "cluster_bench.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "load_phase.h"
#include "load_stats.h"
#include "net_loop.h"
#include "room_client.h"
#include "server_process.h"

namespace pondra::loadgen {
namespace {

// A port nobody listens on now (the kernel's pick), for the bench's own redis-server.
int FreePort() {
  // The port in the address stays 0, so bind has the kernel choose one and getsockname reads it
  // back.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

class RedisChild {
 public:
  RedisChild() : port_(FreePort()) {
    std::vector<std::string> args = {"redis-server", "--port", std::to_string(port_), "--bind", "127.0.0.1", "--save", "",
                                     "--appendonly", "no",     "--loglevel",          "warning"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (pid_ > 0 && !Accepts(port_) && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~RedisChild() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  pid_t pid() const { return pid_; }

 private:
  int port_;
  pid_t pid_ = -1;
};

// State shared by RunOnce and the seat threads of one run. run and join_interval_us are plain
// because they are set before the threads start; the mutex guards the three merged vectors.
struct Counters {
  std::atomic<Phase> phase{Phase::Connect};
  std::atomic<int> connected{0};
  std::atomic<int> joined{0};
  std::atomic<int> failures{0};
  std::atomic<bool> measuring{false};
  std::atomic<int64_t> joins_from_us{0};  // joins start here, one every `join_interval_us` (0: all at once)
  int64_t join_interval_us = 0;
  int run = 0;  // in the room names: rooms of an earlier run live on for their time-to-live
  std::vector<std::atomic<uint64_t>> delivered_per_node;
  std::mutex mutex;
  std::vector<uint32_t> local_joins_us, redirected_joins_us, event_us;
  explicit Counters(int nodes) : delivered_per_node(static_cast<std::size_t>(nodes)) {}
};

// One seat of a room: connects to `entry` node, its room lives on `host` node.
class Seat : public net::RoomListener {
 public:
  Seat(net::NetLoop& loop, Counters& counters, int room, int seat, int entry, int host, std::string url)
      : counters_(counters), room_(room), seat_(seat), entry_(entry), host_(host), url_(std::move(url)), client_(loop) {
    client_.SetListener(this);
  }
  void Connect() { client_.Connect(url_, "0.5", ""); }
  // Seat 0 creates the room and the others join it by the same name, so the creates must be over
  // before the other seats enter. OnJoinedRoom measures from the time taken here.
  void Enter() {
    started_us_ = NowUs();
    const std::string name = "bench-" + std::to_string(counters_.run) + "-" + std::to_string(room_);
    if (seat_ == 0) {
      client_.CreateRoom(name, net::RoomOptions{4, false, true, 60000, 60000});
    } else {
      client_.JoinRoom(name);
    }
  }
  void SendDue(int64_t now_us, double rate) {
    const auto interval = static_cast<int64_t>(1e6 / rate);
    // Spreads the first events over one interval instead of firing them together. At 20 a second
    // the interval is 50000 us, and room 1's seat 1 starts (7919 + 104729) % 50000 = 12648 us from
    // now.
    if (next_us_ == 0) next_us_ = now_us + (room_ * 7919 + seat_ * 104729) % interval;
    // Catches up after a slow turn with one event for each interval missed, stamped with the
    // current time rather than the time it was due.
    while (next_us_ <= now_us) {
      client_.RaiseEvent(1, {{"t", static_cast<int32_t>(now_us)}}, false);
      next_us_ += interval;
    }
  }
  bool creator() const { return seat_ == 0; }
  // Numbers the joining seats without gaps, leaving out seat 0: room 2's seats 1 to 3 get 6, 7 and
  // 8.
  int order() const { return room_ * 3 + seat_ - 1; }  // of the joins, for paced ones

  void OnConnectedToMaster() override { counters_.connected++; }
  // Failures count toward RunOnce's waits together with joins, so a refused seat does not hold a
  // phase up to its time limit.
  void OnConnectFailed(const std::string&) override { counters_.failures++; }
  void OnDisconnected(const std::string&) override { counters_.failures++; }
  void OnJoinRoomFailed(int, const std::string&) override { counters_.failures++; }
  void OnCreateRoomFailed(int, const std::string&) override { counters_.failures++; }
  void OnJoinedRoom() override {
    const auto us = static_cast<uint32_t>(NowUs() - started_us_);
    if (creator()) {
      // a create: not a join
    } else if (entry_ == host_) {
      local_joins.push_back(us);
    } else {
      redirected_joins.push_back(us);
    }
    counters_.joined++;
  }
  void OnEvent(uint8_t, const net::Table& data, int) override {
    if (!counters_.measuring.load(std::memory_order_relaxed)) return;
    // Counted for the node that hosts the room, not the one the seat first connected to.
    counters_.delivered_per_node[static_cast<std::size_t>(host_)].fetch_add(1, std::memory_order_relaxed);
    // The stamp holds the low 32 bits of the sender's clock, so the same bits of the present time
    // are compared with it. An event without a stamp still counts as delivered.
    if (const auto* sent = net::Find<int32_t>(data, "t")) {
      events.push_back(static_cast<uint32_t>(static_cast<int32_t>(NowUs()) - *sent));
    }
  }

  std::vector<uint32_t> local_joins, redirected_joins, events;

 private:
  Counters& counters_;
  int room_, seat_, entry_, host_;
  std::string url_;
  net::RoomClient client_;
  int64_t started_us_ = 0;
  int64_t next_us_ = 0;
};

class SeatThread {
 public:
  SeatThread(Counters& counters, double rate) : counters_(counters), rate_(rate) {}
  void Add(int room, int seat, int entry, int host, const std::string& url) {
    seats_.push_back(std::make_unique<Seat>(loop_, counters_, room, seat, entry, host, url));
  }
  void Start() {
    thread_ = std::thread([this] { Run(); });
  }
  void Finish() {
    thread_.join();
    std::lock_guard lock(counters_.mutex);
    for (auto& s : seats_) {
      counters_.local_joins_us.insert(counters_.local_joins_us.end(), s->local_joins.begin(), s->local_joins.end());
      counters_.redirected_joins_us.insert(counters_.redirected_joins_us.end(), s->redirected_joins.begin(),
                                           s->redirected_joins.end());
      counters_.event_us.insert(counters_.event_us.end(), s->events.begin(), s->events.end());
    }
  }

 private:
  void Run() {
    Phase seen = Phase::Connect;
    for (auto& s : seats_) s->Connect();
    while (true) {
      const Phase phase = counters_.phase.load();
      if (phase == Phase::Stop) break;
      if (phase != seen) {
        seen = phase;
        waiting_.clear();
        for (auto& s : seats_) {
          if (phase == Phase::Create && s->creator()) s->Enter();
          if (phase == Phase::Join && !s->creator()) waiting_.push_back(s.get());
        }
      }
      // Joins leave on their schedule, paced or all at once.
      const int64_t now_us = NowUs();
      // Keeps a seat until its slot comes. At 500 joins a second the interval is 2000 us, so order
      // 6 enters 12000 us after joins_from_us; an interval of 0 makes all of them due at once.
      std::erase_if(waiting_, [&](Seat* s) {
        if (counters_.joins_from_us + s->order() * counters_.join_interval_us > now_us) return false;
        s->Enter();
        return true;
      });
      if (phase == Phase::Events) {
        const int64_t now = NowUs();
        for (auto& s : seats_) s->SendDue(now, rate_);
        loop_.Poll();
      } else {
        loop_.PollFor(std::chrono::milliseconds(1));
      }
    }
  }

  Counters& counters_;
  double rate_;
  net::NetLoop loop_;
  std::vector<std::unique_ptr<Seat>> seats_;
  std::vector<Seat*> waiting_;  // to join in this phase
  std::thread thread_;
};

// One run: `rooms` rooms over the nodes (room r on node r % count; seat s enters at node
// (r + s) % count, so with three nodes two seats of each room are sent on), joins, then events.
void PrintJoinTimes(Counters& counters) {
  std::printf("  join time, same node:     p50 %7.2f ms   p99 %7.2f ms   (%zu)\n",
              Percentile(counters.local_joins_us, 0.5) / 1000.0, Percentile(counters.local_joins_us, 0.99) / 1000.0,
              counters.local_joins_us.size());
  if (!counters.redirected_joins_us.empty()) {
    std::printf("  join time, sent on:       p50 %7.2f ms   p99 %7.2f ms   (%zu)\n",
                Percentile(counters.redirected_joins_us, 0.5) / 1000.0, Percentile(counters.redirected_joins_us, 0.99) / 1000.0,
                counters.redirected_joins_us.size());
  }
}

// With `join_rate` > 0 the joins are paced at that rate, so their times show what one join costs
// rather than the queue of a burst; with `events` the relay is measured after the joins.
void RunOnce(const char* label, const std::vector<std::unique_ptr<ServerProcess>>& nodes, int rooms, const ClusterBenchOptions& o,
             double join_rate, bool events) {
  const int count = static_cast<int>(nodes.size());
  Counters counters(count);
  counters.join_interval_us = join_rate > 0 ? static_cast<int64_t>(1e6 / join_rate) : 0;
  static int runs = 0;
  counters.run = ++runs;
  std::vector<std::unique_ptr<SeatThread>> threads;
  for (int t = 0; t < o.client_threads; ++t) threads.push_back(std::make_unique<SeatThread>(counters, o.rate));
  int sent_on = 0;
  for (int r = 0; r < rooms; ++r) {
    for (int s = 0; s < 4; ++s) {
      const int entry = (r + s) % count;
      sent_on += entry != r % count;
      const std::string url = "ws://127.0.0.1:" + std::to_string(nodes[static_cast<std::size_t>(entry)]->port()) + "/rooms";
      threads[static_cast<std::size_t>(r % o.client_threads)]->Add(r, s, entry, r % count, url);
    }
  }
  const int clients = rooms * 4;
  for (auto& t : threads) t->Start();
  if (!WaitFor([&] { return counters.connected.load() >= clients; }, 60)) {
    std::fprintf(stderr, "only %d of %d clients connected\n", counters.connected.load(), clients);
  }
  const auto t0 = Clock::now();
  counters.phase = Phase::Create;
  WaitFor([&] { return counters.joined.load() + counters.failures.load() >= rooms; }, 60);
  const auto t1 = Clock::now();
  counters.joins_from_us = NowUs();
  counters.phase = Phase::Join;
  WaitFor([&] { return counters.joined.load() + counters.failures.load() >= clients; }, 60);
  const auto t2 = Clock::now();
  const double create_s = std::chrono::duration<double>(t1 - t0).count();
  const double join_s = std::chrono::duration<double>(t2 - t1).count();

  std::printf("\n%s: %d node(s), %d rooms x 4 clients, joins %s, failures %d\n", label, count, rooms,
              join_rate > 0 ? ("paced at " + std::to_string(static_cast<int>(join_rate)) + "/s").c_str() : "all at once",
              counters.failures.load());
  std::printf("  creates: %d in %.3f s = %.0f /s\n", rooms, create_s, rooms / create_s);
  std::printf("  joins:   %d in %.3f s = %.0f /s (%d sent on to another node)\n", clients - rooms, join_s,
              (clients - rooms) / join_s, sent_on);
  if (!events) {
    counters.phase = Phase::Stop;
    for (auto& t : threads) t->Finish();
    PrintJoinTimes(counters);
    return;
  }
  std::vector<double> cpu0;
  for (const auto& n : nodes) cpu0.push_back(CpuSeconds(n->pid()));
  counters.phase = Phase::Events;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // warm-up, not counted
  for (std::size_t i = 0; i < nodes.size(); ++i) cpu0[i] = CpuSeconds(nodes[i]->pid());
  counters.measuring = true;
  const auto t3 = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
  counters.measuring = false;
  const double events_s = std::chrono::duration<double>(Clock::now() - t3).count();
  std::vector<double> cpu;
  for (std::size_t i = 0; i < nodes.size(); ++i) cpu.push_back((CpuSeconds(nodes[i]->pid()) - cpu0[i]) / events_s);
  counters.phase = Phase::Stop;
  for (auto& t : threads) t->Finish();

  PrintJoinTimes(counters);
  std::printf("  events @%g/s/client: p50 %.2f ms  p99 %.2f ms\n", o.rate, Percentile(counters.event_us, 0.5) / 1000.0,
              Percentile(counters.event_us, 0.99) / 1000.0);
  for (int i = 0; i < count; ++i) {
    std::printf("  node %d: %10.0f events delivered/s   server CPU %5.2f cores\n", i + 1,
                static_cast<double>(counters.delivered_per_node[static_cast<std::size_t>(i)].load()) / events_s,
                cpu[static_cast<std::size_t>(i)]);
  }
}

}  // namespace

// Every load client comes from 127.0.0.1: the rooms one address may keep go up.
const std::vector<std::string> kManyRooms = {"--max-rooms-per-address", "1000000"};

int RunClusterBench(const ClusterBenchOptions& o) {
  std::filesystem::remove_all(o.work_dir);
  const int per_node = std::max(o.rooms / o.nodes, 1);
  {
    std::vector<std::unique_ptr<ServerProcess>> alone;
    alone.push_back(std::make_unique<ServerProcess>(o.server_binary, std::filesystem::path(o.work_dir) / "alone",
                                                    o.server_threads, "", kManyRooms));
    if (alone[0]->port() == 0) {
      std::fprintf(stderr, "the single node did not start\n");
      return 1;
    }
    RunOnce("one node alone", alone, per_node, o, 0, true);
  }
  std::unique_ptr<RedisChild> own_redis;
  std::string redis = o.redis;
  if (redis.empty()) {
    own_redis = std::make_unique<RedisChild>();
    redis = own_redis->address();
  }
  std::vector<std::unique_ptr<ServerProcess>> nodes;
  for (int i = 0; i < o.nodes; ++i) {
    const std::string id = "node" + std::to_string(i + 1);
    nodes.push_back(std::make_unique<ServerProcess>(
        o.server_binary, std::filesystem::path(o.work_dir) / id, o.server_threads, "",
        std::vector<std::string>{"--redis", redis, "--node-id", id, kManyRooms[0], kManyRooms[1]}));
    if (nodes.back()->port() == 0) {
      std::fprintf(stderr, "node %s did not start (is Redis at %s up?)\n", id.c_str(), redis.c_str());
      return 1;
    }
  }
  RunOnce("nodes sharing Redis", nodes, per_node * o.nodes, o, 0, true);
  // Again with fresh rooms, the joins paced: the cost of one join, sent on or not.
  RunOnce("nodes sharing Redis", nodes, per_node * o.nodes, o, o.join_rate, false);
  return 0;
}

}  // namespace pondra::loadgen
