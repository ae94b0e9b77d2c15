#include "http/status_page.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace pondra::server {
namespace {

struct Figure {
  const char* label;
  const char* metric;
  bool counter;  // shown with its rate; a gauge is shown as it is
};

// What the page shows, by the names /metrics exports them with.
constexpr Figure kFigures[] = {
    {"Players online (connected games)", "pondra_room_sessions_open", false},
    {"Players in rooms", "pondra_members_active", false},
    {"Players away, keeping a seat", "pondra_members_inactive", false},
    {"Rooms", "pondra_rooms", false},
    {"Events relayed to players", "pondra_events_out_total", true},
    {"Events raised by players", "pondra_events_in_total", true},
    {"Record reads", "pondra_record_reads_total", true},
    {"Record writes", "pondra_record_puts_total", true},
    {"Stored records", "pondra_records", false},
    {"Logins", "pondra_logins_total", true},
};

constexpr Figure kRefusals[] = {
    {"connection over the per-address limit", "pondra_connections_refused_total", true},
    {"closed for sending too fast", "pondra_rate_limited_closes_total", true},
    {"closed as too slow a reader", "pondra_slow_reader_closes_total", true},
    {"closed to keep descriptors in reserve", "pondra_connections_shed_total", true},
    {"room session refused to keep connections for HTTP", "pondra_room_sessions_refused_total", true},
    {"closed for a frame not whole in time", "pondra_frame_timeout_closes_total", true},
    {"malformed or refused room message", "pondra_protocol_errors_total", true},
    {"login, creation or collection limit (429)", "pondra_http_rate_limited_total", true},
    {"wrong password", "pondra_login_failures_total", true},
    {"record write not committed", "pondra_record_put_failures_total", true},
};

std::string Rate(int64_t now_value, int64_t then_value, double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(now_value - then_value) / seconds);
  return text;
}

std::string Duration(int64_t seconds) {
  std::ostringstream out;
  if (seconds >= 86400) out << seconds / 86400 << " d ";
  if (seconds >= 3600) out << seconds % 86400 / 3600 << " h ";
  out << seconds % 3600 / 60 << " min " << seconds % 60 << " s";
  return out.str();
}

}  // namespace

std::string HtmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

StatusPage::StatusPage(std::string title, Clock::time_point started)
    : title_(std::move(title)), started_(started), last_{started, {}}, before_last_{started, {}} {}

std::string StatusPage::Html(const std::vector<MetricSample>& samples, Clock::time_point now) {
  Seen then;
  {
    std::lock_guard lock(mutex_);
    // A reload within a second of the last view keeps that view's window, so a rate is never
    // over a blink.
    if (now - last_.at >= std::chrono::seconds(1)) {
      before_last_ = last_;
      last_ = {now, samples};
    }
    then = before_last_;
  }
  const double window = std::max(std::chrono::duration<double>(now - then.at).count(), 0.001);
  const int64_t up = std::chrono::duration_cast<std::chrono::seconds>(now - started_).count();
  const std::string title = HtmlEscaped(title_.empty() ? "pondra-server" : "pondra-server " + title_);

  std::ostringstream out;
  out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta http-equiv=\"refresh\" content=\"10\"><title>"
      << title
      << "</title>\n"
         "<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse;margin-bottom:1.5em}"
         "th,td{padding:.25em .8em;border-bottom:1px solid #ddd;text-align:left}td.n{text-align:right}"
         "code{color:#666;font-size:.85em}</style></head><body>\n"
      << "<h1>" << title << "</h1>\n"
      << "<p>Up " << Duration(up) << ". Rates are per second "
      << (then.samples.empty() ? "since the start" : "over the last " + Duration(static_cast<int64_t>(window)))
      << "; the page reloads every 10 s.</p>\n";
  auto table = [&](const char* heading, const auto& figures) {
    out << "<h2>" << heading << "</h2>\n<table><tr><th>figure</th><th>now</th><th>per second</th><th>metric</th></tr>\n";
    for (const Figure& figure : figures) {
      const int64_t value = SampleValue(samples, figure.metric);
      out << "<tr><td>" << HtmlEscaped(figure.label) << "</td><td class=\"n\">" << value << "</td><td class=\"n\">"
          << (figure.counter ? Rate(value, SampleValue(then.samples, figure.metric), window) : std::string()) << "</td><td><code>"
          << HtmlEscaped(figure.metric) << "</code></td></tr>\n";
    }
    out << "</table>\n";
  };
  table("Players, rooms and records", kFigures);
  table("Refusals by reason", kRefusals);
  out << "<p>Every figure, for Prometheus: <a href=\"/metrics\">/metrics</a>.</p>\n</body></html>\n";
  return out.str();
}

}  // namespace pondra::server
