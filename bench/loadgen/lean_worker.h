#pragma once
// The load generator's own room clients: plain non-blocking sockets on one epoll per thread,
// with pondra_wire's WebSocket framing and CBOR heads, for the operations the load uses (hello,
// create, join, ping, event) and the reports it counts. They speak the same protocol
// as pondra_net's RoomClient, with the same bytes for an event, at a fraction of its cost per
// message, so that a few load threads can drive the server past its limits instead of their own.
#include <atomic>
#include <cstdint>
#include <memory>
#include <queue>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "load_phase.h"

namespace pondra::loadgen {

class LeanWorker final : public Worker {
 public:
  LeanWorker(Shared& shared, std::string host, int port);
  ~LeanWorker() override;
  void Add(int room) override;
  void Start() override;
  void Join() override;
  void Harvest() override;

  struct Client;

 private:
  void Run();
  void ConnectAll();
  void OnReadable(Client& c);
  void OnWritable(Client& c);
  void HandleMessage(Client& c, const uint8_t* data, std::size_t size);
  void HandleReport(Client& c, const uint8_t* data, std::size_t size, int depth);
  void SendMessage(Client& c, const std::vector<uint8_t>& cbor, uint8_t opcode = 0x2);
  void Flush(Client& c);
  void Drop(Client& c);
  void SendDue(Client& c, int64_t now_us);
  void StartSchedule(int64_t now_us);
  int64_t SendAllDue(int64_t now_us);

  Shared& shared_;
  std::string host_;
  int port_;
  int epoll_ = -1;
  std::vector<std::unique_ptr<Client>> clients_;
  std::thread thread_;
  std::vector<uint32_t> late_ms_;  // see Shared::late_ms
  // The clients by when their next event is due, soonest first.
  using Due = std::pair<int64_t, Client*>;
  std::priority_queue<Due, std::vector<Due>, std::greater<Due>> schedule_;
};

}  // namespace pondra::loadgen
