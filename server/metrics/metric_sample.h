#pragma once
// One figure of /metrics: its Prometheus name, type and help, and its value now. /status shows
// a choice of the same samples, so the page and the scrape never disagree on a name or a value.
#include <cstdint>
#include <string>
#include <vector>

namespace pondra::server {

struct MetricSample {
  std::string name;  // "pondra_rooms"
  std::string type;  // "gauge" or "counter"
  std::string help;
  int64_t value = 0;
};

// The value of `name` among `samples`, or 0 when there is none.
inline int64_t SampleValue(const std::vector<MetricSample>& samples, const std::string& name) {
  for (const MetricSample& sample : samples)
    if (sample.name == name) return sample.value;
  return 0;
}

}  // namespace pondra::server
