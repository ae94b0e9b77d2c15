#pragma once
// pondra-loadgen --nodes N: rooms of 4 RoomClients spread over N pondra-server nodes sharing one
// redis-server (docs/performance.md, "Rooms across nodes"). It measures joins per second when
// most joins are sent on to another node, the join time of a redirected join beside a local one,
// and relayed events per second per node, next to one node alone with the same share of rooms.
#include <string>

namespace pondra::loadgen {

struct ClusterBenchOptions {
  int nodes = 3;
  int rooms = 300;  // in all; one node alone gets rooms / nodes
  int client_threads = 4;
  int server_threads = 2;  // per node
  double seconds = 5;
  double rate = 20;        // events per second per client
  double join_rate = 500;  // joins per second of the paced join run
  std::string server_binary;
  std::string work_dir;
  std::string redis;  // HOST:PORT of a running Redis; empty: a redis-server of its own
};

int RunClusterBench(const ClusterBenchOptions& options);

}  // namespace pondra::loadgen
