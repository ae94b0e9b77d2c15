// The status page's own rules: rates over the time since the previous view (never over less
// than a second of reloads), and every text escaped.
#include "http/status_page.h"

#include <gtest/gtest.h>

namespace pondra::server {
namespace {

using std::chrono::seconds;

std::vector<MetricSample> Counts(int64_t events_out, int64_t rooms) {
  return {{"pondra_events_out_total", "counter", "", events_out}, {"pondra_rooms", "gauge", "", rooms}};
}

// The row of `metric`: its figure, value and rate cells.
std::string Row(const std::string& page, const std::string& metric) {
  const std::size_t at = page.find("<code>" + metric + "</code>");
  if (at == std::string::npos) return "";
  const std::size_t start = page.rfind("<tr>", at);
  return page.substr(start, page.find("</tr>", at) - start);
}

TEST(StatusPageTest, RatesAreOverTheTimeSinceThePreviousView) {
  const auto start = StatusPage::Clock::time_point{} + seconds(1000);
  StatusPage page("", start);
  // First view: since the start. 100 events in 20 s.
  std::string html = page.Html(Counts(100, 3), start + seconds(20));
  EXPECT_NE(Row(html, "pondra_events_out_total").find(">100</td><td class=\"n\">5.0</td>"), std::string::npos) << html;
  EXPECT_NE(Row(html, "pondra_rooms").find(">3</td><td class=\"n\"></td>"), std::string::npos) << html;
  EXPECT_NE(html.find("Rates are per second since the start"), std::string::npos) << html;
  // 10 s later 400 more: 40 a second, not the average since the start.
  html = page.Html(Counts(500, 2), start + seconds(30));
  EXPECT_NE(Row(html, "pondra_events_out_total").find(">500</td><td class=\"n\">40.0</td>"), std::string::npos) << html;
  EXPECT_NE(html.find("Up 0 min 30 s"), std::string::npos) << html;
  // A reload half a second later keeps the window it had: (541 - 100) / 10.5 s.
  html = page.Html(Counts(541, 2), start + std::chrono::milliseconds(30500));
  EXPECT_NE(Row(html, "pondra_events_out_total").find(">541</td><td class=\"n\">42.0</td>"), std::string::npos) << html;
  // Refusals appear by reason, at zero where the server exports none.
  EXPECT_NE(Row(html, "pondra_rate_limited_closes_total").find("closed for sending too fast</td><td class=\"n\">0<"),
            std::string::npos)
      << html;
}

TEST(StatusPageTest, TextIsEscapedAndNothingComesFromElsewhere) {
  EXPECT_EQ(HtmlEscaped("<a href=\"x\">Tom & 'Jo'</a>"), "&lt;a href=&quot;x&quot;&gt;Tom &amp; &#39;Jo&#39;&lt;/a&gt;");
  StatusPage page("<script>alert(1)</script>");
  const std::string html = page.Html(Counts(0, 0));
  EXPECT_EQ(html.find("<script"), std::string::npos) << html;
  EXPECT_NE(html.find("pondra-server &lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos) << html;
  EXPECT_EQ(html.find("src="), std::string::npos) << html;
  EXPECT_EQ(html.find("://"), std::string::npos) << html;  // no address of another site
}

}  // namespace
}  // namespace pondra::server
