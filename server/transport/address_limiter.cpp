/*
 * Counts held slots per address under one mutex, so the limit check and the increment cannot
 * interleave.
 */
#include "transport/address_limiter.h"

namespace pondra::server {

bool AddressLimiter::Acquire(const std::string& address) {
  std::lock_guard lock(mutex_);
  int& count = counts_[address];
  if (max_ > 0 && count >= max_) return false;
  ++count;
  return true;
}

void AddressLimiter::Release(const std::string& address) {
  std::lock_guard lock(mutex_);
  // Dropping zero counts keeps departed addresses from accumulating.
  if (--counts_[address] <= 0) counts_.erase(address);
}

}  // namespace pondra::server
