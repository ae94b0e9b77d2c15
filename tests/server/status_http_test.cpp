// GET /status of a real pondra-server over HTTP: an HTML page of its own (no script, nothing
// from elsewhere) with the figures /metrics exports, a record read counted on both.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "net_loop.h"
#include "raw_http.h"
#include "server_process.h"
#include "temp_folder.h"

namespace pondra::testing {
namespace {

std::string Get(int port, const std::string& path) {
  return RawHttpExchange(static_cast<uint16_t>(port), "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
                         std::chrono::seconds(10));
}

TEST(StatusHttpTest, ThePageShowsTheFiguresOfMetrics) {
  test::TempFolder dir;
  net::NetLoop loop;
  NodeProcess node(dir.Path(), {"--db", (dir.Path() / "s.db").string()});
  ASSERT_TRUE(node.WaitListening(loop)) << node.Output();
  ASSERT_NE(Get(node.port(), "/users/nobody.json").find("200 OK"), std::string::npos);
  ASSERT_NE(Get(node.port(), "/users/someone.json").find("200 OK"), std::string::npos);

  const std::string page = Get(node.port(), "/status");
  ASSERT_NE(page.find("HTTP/1.1 200"), std::string::npos) << page;
  EXPECT_NE(page.find("Content-Type: text/html; charset=utf-8"), std::string::npos) << page;
  EXPECT_NE(page.find("Content-Security-Policy: default-src 'none'"), std::string::npos) << page;
  EXPECT_EQ(page.find("<script"), std::string::npos) << page;
  for (const char* row : {"Players online", "Rooms", "Events relayed to players", "Record writes", "Refusals by reason",
                          "closed for sending too fast"}) {
    EXPECT_NE(page.find(row), std::string::npos) << row;
  }
  EXPECT_NE(page.find("Record reads</td><td class=\"n\">2</td>"), std::string::npos) << page;
  EXPECT_NE(page.find("<code>pondra_record_reads_total</code>"), std::string::npos) << page;
  EXPECT_NE(Get(node.port(), "/metrics").find("\npondra_record_reads_total 2\n"), std::string::npos);

  const std::string post = RawHttpExchange(static_cast<uint16_t>(node.port()),
                                           "POST /status HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n"
                                           "Connection: close\r\n\r\n",
                                           std::chrono::seconds(10));
  EXPECT_NE(post.find("HTTP/1.1 405"), std::string::npos) << post;
}

// The Grafana dashboard asks only for metrics the server exports, and for each figure the page shows.
TEST(StatusHttpTest, TheDashboardUsesTheMetricsTheServerExports) {
  test::TempFolder dir;
  net::NetLoop loop;
  NodeProcess node(dir.Path(), {"--db", (dir.Path() / "s.db").string()});
  ASSERT_TRUE(node.WaitListening(loop)) << node.Output();
  const std::string metrics = Get(node.port(), "/metrics");

  std::ifstream file(PONDRA_DASHBOARD_JSON);
  const auto dashboard = nlohmann::json::parse(file);
  std::set<std::string> used;
  const std::regex name("pondra_[a-z0-9_]+");
  for (const auto& panel : dashboard.at("panels")) {
    for (const auto& target : panel.at("targets")) {
      const std::string expr = target.at("expr");
      for (auto it = std::sregex_iterator(expr.begin(), expr.end(), name); it != std::sregex_iterator(); ++it) {
        used.insert(it->str());
      }
    }
  }
  for (const std::string& metric : used) {
    EXPECT_NE(metrics.find("# TYPE " + metric + " "), std::string::npos) << metric << " is not in /metrics";
  }
  for (const char* figure : {"pondra_room_sessions_open", "pondra_rooms", "pondra_events_out_total", "pondra_record_reads_total",
                             "pondra_record_puts_total", "pondra_rate_limited_closes_total", "pondra_http_rate_limited_total"}) {
    EXPECT_TRUE(used.count(figure)) << figure << " is on no panel";
  }
}

}  // namespace
}  // namespace pondra::testing
