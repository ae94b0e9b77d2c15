#pragma once
// GET /status: the figures an operator without Prometheus wants, on one small HTML page (no
// script, nothing from elsewhere, every text escaped): players, rooms, events relayed a second,
// record reads and writes, refusals by reason. Rates are over the time since the page was
// last served (since the start on the first view).
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "metrics/metric_sample.h"

namespace pondra::server {

// `text` with &, <, >, " and ' as HTML character references.
std::string HtmlEscaped(std::string_view text);

class StatusPage {
 public:
  using Clock = std::chrono::steady_clock;
  // `title` names this server on the page (its node id; empty for a node without one).
  explicit StatusPage(std::string title, Clock::time_point started = Clock::now());

  std::string Html(const std::vector<MetricSample>& samples, Clock::time_point now = Clock::now());

 private:
  struct Seen {
    Clock::time_point at;
    std::vector<MetricSample> samples;
  };
  std::string title_;
  Clock::time_point started_;
  std::mutex mutex_;
  Seen last_;         // the latest view at least a second after the one before it
  Seen before_last_;  // the one before: the rates are from it to now
};

}  // namespace pondra::server
