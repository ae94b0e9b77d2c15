#pragma once

#include <algorithm>
#include <string>

#include "app/application.h"
#include "extras/ad_manager.h"
#include "extras/house_ad_client.h"
#include "platform/headless/headless_fixture.h"

namespace pondra::test {

// A headless world with an active scene and the game's components registered.
struct ExtrasFixture {
  HeadlessFixture f;
  World::Scope scope{f.world()};

  explicit ExtrasFixture(HeadlessFixture::Options options = {}) : f(std::move(options)) {
    RegisterGameComponents();
    f.world().Scenes().AddScene({"Game Screen", "", nullptr});
    f.world().Scenes().LoadSceneAsync(0);
    f.RunFrames(1);
  }
  World& world() { return f.world(); }
  int CountLog(const std::string& line) const {
    auto& logs = const_cast<HeadlessFixture&>(f).world().Logs();
    return static_cast<int>(std::count_if(logs.begin(), logs.end(), [&](const LogEntry& e) { return e.text == line; }));
  }
};

// The advert manager as the game makes it, with its house client set up before it requests.
struct AdFixture : ExtrasFixture {
  HouseAdClient* client = nullptr;
  AdManager* ads = nullptr;
  explicit AdFixture(bool failLoads = false, bool enabled = true) {
    Node* node = world().CreateNode("AdManager");
    node->SetTag("admob");
    client = node->AddComponent<HouseAdClient>();
    client->failLoads = failLoads;
    client->enabled = enabled;
    client->loadDelay = 0.5;
    client->rewardSeconds = 3;
    ads = node->AddComponent<AdManager>();
  }
  Node* Card(const std::string& name) { return world().Find("AdManager/" + name); }
};

}  // namespace pondra::test
