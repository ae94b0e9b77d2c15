#pragma once
// Per-address connection counts; a slot is held for as long as its connection lives.
#include <mutex>
#include <string>
#include <unordered_map>

namespace pondra::server {

class AddressLimiter {
 public:
  explicit AddressLimiter(int max_per_address) : max_(max_per_address) {}  // 0 = unlimited
  bool Acquire(const std::string& address);
  void Release(const std::string& address);

 private:
  int max_;
  std::mutex mutex_;
  std::unordered_map<std::string, int> counts_;
};

}  // namespace pondra::server
