#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "extras/app_controller.h"
#include "extras/app_manager.h"
#include "extras/truth_and_dare.h"
#include "extras_fixture.h"

namespace pondra {
namespace {

using test::ExtrasFixture;

struct MoreAppsFixture : ExtrasFixture {
  Node* window = nullptr;
  AppManager* apps = nullptr;
  // `setUp` adjusts the window's settings before it starts and builds its list.
  explicit MoreAppsFixture(const std::function<void(AppManager&)>& setUp = {}) {
    // A missing template leaves both pointers null instead of crashing here; the tests assert on
    // apps before they use the window.
    window = world().Instantiate("More Apps/More Apps", nullptr, "More Apps");
    apps = window ? window->GetComponent<AppManager>() : nullptr;
    if (setUp && apps) setUp(*apps);
    f.RunFrames(1);
  }
  // Collects title and number in child order, passing over children that have no AppController.
  std::vector<std::pair<std::string, int>> Rows() {
    std::vector<std::pair<std::string, int>> rows;
    for (auto& row : window->Find("Content/List")->Children())
      if (auto* c = row->GetComponent<AppController>()) rows.emplace_back(c->Name->text->text, c->AppNumber);
    return rows;
  }
};

TEST(MoreApps, TheWindowListsItsEntriesAndEachButtonOpensItsStorePage) {
  MoreAppsFixture m;
  ASSERT_NE(m.apps, nullptr);
  using Rows = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(m.Rows(), (Rows{{"Pondra Dots", 0}, {"Pondra Tiles", 1}, {"Pondra Words", 2}}));
  Node* second = m.window->Find("Content/List")->Child(1);
  EXPECT_EQ(second->GetComponent<AppController>()->App->image->picture, "star");
  // A smaller y is lower on the screen, so the second row sits below the first.
  EXPECT_LT(second->anchoredPosition.y, m.window->Find("Content/List")->Child(0)->anchoredPosition.y);

  ASSERT_TRUE(m.f.Press("More Apps/Content/List/Pondra Tiles/Download")) << m.f.LastError();
  ASSERT_EQ(m.f.backend().openedUrls.size(), 1u);
  EXPECT_EQ(m.f.backend().openedUrls[0], m.apps->storeLinks[1]);

  // Adds a fourth link so that index 3 is inside the list. DownloadNow(3) must still open nothing,
  // which shows that the limit is not simply the list's size.
  m.apps->storeLinks.push_back("https://pondra.example/a-fourth");
  m.apps->DownloadNow(3);
  m.apps->DownloadNow(-1);
  EXPECT_EQ(m.f.backend().openedUrls.size(), 1u);  // only entries 0 to 2 have pages
}

TEST(MoreApps, TheRowCountFollowsNoOfAppAndNeverReadsPastTheLists) {
  struct Case {
    int noOfApp;
    std::size_t rows;
    bool warned;
  };
  // Asking for 5 gives the 3 entries there are, plus a warning; asking for 2 or 0 is obeyed
  // silently.
  for (const Case& c : {Case{2, 2, false}, Case{0, 0, false}, Case{5, 3, true}}) {
    SCOPED_TRACE(c.noOfApp);
    MoreAppsFixture m([&](AppManager& a) { a.NoOfApp = c.noOfApp; });
    ASSERT_NE(m.apps, nullptr);
    auto rows = m.Rows();
    ASSERT_EQ(rows.size(), c.rows);
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].second, static_cast<int>(i));
    EXPECT_EQ(m.apps->AppList.size(), c.rows);
    bool warned = false;
    // rfind with position 0 can match only at the start of the line, so this is a prefix test.
    for (auto& e : m.world().Logs()) warned |= e.text.rfind("More Apps: NoOfApp is", 0) == 0;
    EXPECT_EQ(warned, c.warned);
  }
}

struct NoticeFixture : ExtrasFixture {
  Node* line = nullptr;
  TruthAndDare* notices = nullptr;
  double start = 0;
  explicit NoticeFixture(std::vector<std::string> texts) {
    line = world().CreateNode("Notice");
    Node* label = world().CreateNode("Text", line);
    label->text = Text{};
    label->text->text = "Hi ";
    notices = line->AddComponent<TruthAndDare>();
    notices->Notification = std::move(texts);
    f.RunFrames(1);  // starts: the first character is typed at once
    start = world().Time();
  }
  // Times are absolute, measured from the start, and only the difference is run: asking for 0.19
  // after 0.06 runs about 0.13 s. Calls must therefore come in ascending order.
  std::string At(double secondsAfterStart) {
    f.RunSeconds(start + secondsAfterStart - world().Time());
    return line->Find("Text")->text->text;
  }
};

TEST(NoticeLine, TypesEachTextHoldsItClearsAndStartsAgainAfterTheLast) {
  NoticeFixture n({"ab", "c", "d\xC3\xA9"});  // "dé": a two-byte character is typed whole
  const std::pair<double, const char*> timeline[] = {
      {0.06, "Hi a"}, {0.19, "Hi ab"}, {1.20, "Hi ab"},  // typed after what the label showed
      {1.30, "c"},    {2.30, "c"},     {2.44, "d"},     {2.56, "d\xC3\xA9"}, {3.55, "d\xC3\xA9"}, {3.70, "a"}, {3.80, "ab"},
  };
  for (auto [t, text] : timeline) EXPECT_EQ(n.At(t), text) << "at " << t << " s";
  EXPECT_EQ(n.notices->count, 0);
}

TEST(NoticeLine, AnEmptyListShowsNothing) {
  NoticeFixture n({});
  EXPECT_EQ(n.At(5), "Hi ");
}

}  // namespace
}  // namespace pondra
