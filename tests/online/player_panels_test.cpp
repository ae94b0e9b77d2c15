// The online board's player panels: every seat's name, picture and hands from the players'
// records on a real server, the player-information window opened from a panel, and the records
// and pictures that must leave a panel as it was.
#include <gtest/gtest.h>

#include "accounts/score_manager.h"
#include "booted_game.h"
#include "frontend/main_screen.h"
#include "online/online_timer.h"
#include "online_table.h"
#include "platform/net/rest_client.h"
#include "raw_http_peer.h"
#include "room_player.h"
#include "server_side.h"

namespace pondra::test {
namespace {

// A window of a phone's board, by seat (1 to 4).
std::string SeatPath(const char* part, int seat) {
  return std::string("Canvas/Gameplay/Content/") + part + "/Player" + std::to_string(seat);
}

struct PanelView {
  std::string name, picture;
  bool operator==(const PanelView&) const = default;
};
std::ostream& operator<<(std::ostream& out, const PanelView& p) { return out << "{" << p.name << ", " << p.picture << "}"; }

PanelView Panel(OnlineTable& t, int n, int seat) {
  Node* label = t.world(n).Find(SeatPath("PlayerNamePanel", seat) + "/Text");
  Node* picture = t.world(n).Find(SeatPath("ProfilePanel", seat));
  return {label && label->text ? label->text->text : "<none>", picture && picture->image ? picture->image->picture : "<none>"};
}

struct Hands {
  std::string loginType;
  int won = 0, lost = 0;
  bool operator==(const Hands&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Hands& h) {
  return out << "{" << h.loginType << ", " << h.won << ", " << h.lost << "}";
}

Hands HandsOf(OnlineTable& t, int n, int seat) {
  return t.On(n, [seat] {
    auto r = ScoreManager::instace()->RecordOfSeat(seat);
    return Hands{*r.LoginType, *r.WinningHands, *r.LosingHands};
  });
}

std::string MenuName(OnlineTable& t, int n) {
  return t.On(n, [] {
    Node* name = MainScreen::instace()->Name.Get();
    return name && name->text ? name->text->text : std::string();
  });
}
std::string MenuSeatName(OnlineTable& t, int n, int seat) {
  return t.On(n, [seat] {
    auto* m = MainScreen::instace();
    const std::string* names[] = {&m->Player1Name, &m->Player2Name, &m->Player3Name, &m->Player4Name};
    return *names[seat - 1];
  });
}

// The player-information window on phone n, as it reads.
struct InfoView {
  std::string name, login, won, lost, picture;
  bool operator==(const InfoView&) const = default;
};
std::ostream& operator<<(std::ostream& out, const InfoView& v) {
  return out << "{" << v.name << ", " << v.login << ", " << v.won << ", " << v.lost << ", " << v.picture << "}";
}
InfoView InfoWindow(OnlineTable& t, int n) {
  auto text = [&](const char* path) {
    Node* node = t.world(n).Find(std::string("Canvas/PlayerInfo/Content/") + path);
    return node && node->text ? node->text->text : std::string("<none>");
  };
  Node* picture = t.world(n).Find("Canvas/PlayerInfo/Content/UserProfile");
  return {text("UserName"), text("LoginType"), text("WinHands/Value"), text("LoseHands/Value"),
          picture && picture->image ? picture->image->picture : "<none>"};
}

// Runs frames that take no game time until `done` holds or 5 s of real time pass: records and
// pictures come in real time, and the turn clock must not run out meanwhile.
bool WaitStill(OnlineTable& t, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    for (int n = 1; n <= t.Count(); ++n) t.world(n).Tick(0);
    t.table().Fence();
  }
  return true;
}

// The table's server over HTTP, and its port.
std::string HttpBase(const std::string& roomsUrl) { return "http" + roomsUrl.substr(2, roomsUrl.rfind('/') - 2); }
std::uint16_t HttpPort(const std::string& roomsUrl) {
  const std::string base = HttpBase(roomsUrl);
  return static_cast<std::uint16_t>(std::stoi(base.substr(base.rfind(':') + 1)));
}

// A phone that starts as the account `name` (its remembered login), with the record given.
int AddAccountPhone(OnlineTable& t, ServerSide& side, const std::string& name, const UserInformation& record,
                    std::string* userId = nullptr) {
  const net::LoginReply account = side.Login(name, "secret-" + name);
  EXPECT_TRUE(account.ok) << account.error;
  UserInformation stored = record;
  stored.AccessToken = account.user_id;
  EXPECT_TRUE(side.Put(account.user_id, account.token, nlohmann::json::parse(stored.ToJson())).Ok());
  const int n = t.table().AddPhone();
  KeyValueStore& store = t.world(n).Store();
  store.SetString("Login", "FB");
  store.SetString("AccessToken", account.user_id);
  store.SetString("UserName", name);
  store.SetString("AccountToken", account.token);
  if (userId) *userId = account.user_id;
  return n;
}

// Outside online matches the panels open nothing, and a computer seat shows the computer.
TEST(PlayerPanels, AnOfflineBoardKeepsItsPanelsOffAndShowsTheComputerAtItsSeat) {
  BootedGame g;
  ASSERT_TRUE(g.ok);
  g.menu().AndroidTwoPlayerSelect();
  g.f.RunFrames(2);
  ASSERT_NE(g.world().Find("Canvas/Gameplay"), nullptr);
  for (int seat = 1; seat <= 4; ++seat) {
    Node* panel = g.world().Find(SeatPath("ProfilePanel", seat));
    ASSERT_TRUE(panel && panel->button);
    EXPECT_FALSE(panel->button->interactable) << "seat " << seat;
  }
  EXPECT_EQ(g.world().Find(SeatPath("ProfilePanel", 3))->image->picture, "avatar_computer");
  EXPECT_EQ(g.world().Find(SeatPath("ProfilePanel", 1))->image->picture, "avatar_guest");
  EXPECT_FALSE(g.f.Press(SeatPath("ProfilePanel", 3)));
  EXPECT_EQ(g.world().Find("Canvas/PlayerInfo"), nullptr);
}

// Two phones: an account player with a record of nine won and two lost hands, and a guest.
TEST(PlayerPanels, EachPhoneShowsTheOthersNamePictureAndHandsAndOpensTheirInformation) {
  OnlineTable t(0);
  ServerSide side(HttpBase(t.RoomsUrl()));
  std::string annId;
  ASSERT_EQ(AddAccountPhone(t, side, "Ann", {"Ann", "", "FB", 9, 2}, &annId), 1);
  ASSERT_EQ(t.table().AddPhone(), 2);
  ASSERT_TRUE(t.WaitReal([&] { return t.AllOnMenuAndConnected(); }));
  ASSERT_TRUE(t.WaitReal([&] { return t.phone(1).backend().addedPictures.count("player:" + annId) == 1; }))
      << "the menu shows the account's own picture";
  const std::string guestName = MenuName(t, 2);
  ASSERT_FALSE(guestName.empty());
  // Outside a match the board's panels open nothing; an online board makes them buttons.
  ASSERT_TRUE(t.StartRandom(1, 2));
  ASSERT_TRUE(t.StartRandom(2, 2));
  ASSERT_TRUE(t.WaitAllRunning());
  ASSERT_TRUE(WaitStill(t, [&] { return Panel(t, 2, 3).picture == "player:" + annId && Panel(t, 1, 3).name == guestName; }))
      << Panel(t, 2, 3) << " " << Panel(t, 1, 3);

  // The guest's phone: Ann at seat 3 with her downloaded picture and hands; itself at seat 1.
  EXPECT_EQ(Panel(t, 2, 3), (PanelView{"Ann", "player:" + annId}));
  EXPECT_EQ(HandsOf(t, 2, 3), (Hands{"FB", 9, 2}));
  EXPECT_EQ(MenuSeatName(t, 2, 3), "Ann");  // the result screen names the seat from here
  EXPECT_EQ(Panel(t, 2, 1), (PanelView{guestName, "avatar_guest"}));
  EXPECT_EQ(MenuSeatName(t, 2, 1), guestName);
  EXPECT_GT(t.phone(2).backend().addedPictures.at("player:" + annId), 8u);
  EXPECT_TRUE(t.Logged(2, "URL " + HttpBase(t.RoomsUrl()) + "/" + annId + "/picture?g&width=128&height=128"));
  // Ann's phone: the guest at seat 3 with the guest picture; Ann herself at seat 1.
  EXPECT_EQ(Panel(t, 1, 3), (PanelView{guestName, "avatar_guest"}));
  EXPECT_EQ(HandsOf(t, 1, 3), (Hands{"Guest", 0, 0}));
  EXPECT_EQ(Panel(t, 1, 1), (PanelView{"Ann", "player:" + annId}));
  // The two seats not in the room keep the board's own labels.
  EXPECT_EQ(Panel(t, 1, 2).name, "Player2");

  // A panel's button opens the player's information over the board; closing it goes back.
  ASSERT_TRUE(t.phone(2).Press(SeatPath("ProfilePanel", 3))) << t.phone(2).LastError();
  EXPECT_EQ(InfoWindow(t, 2), (InfoView{"Ann", "Account Login", "9", "2", "player:" + annId}));
  EXPECT_EQ(t.On(2, [] { return StackManager::Instance()->Peek()->Name(); }), "PlayerInfo");
  EXPECT_FALSE(t.phone(2).Press(SeatPath("ProfilePanel", 1))) << "the window lies over the panels";
  ASSERT_TRUE(t.phone(2).Press("Canvas/PlayerInfo/Content/Closebtn"));
  t.table().RunSeconds(1);
  EXPECT_EQ(t.world(2).Find("Canvas/PlayerInfo"), nullptr);
  ASSERT_TRUE(t.phone(2).Press(SeatPath("ProfilePanel", 1)));
  EXPECT_EQ(InfoWindow(t, 2), (InfoView{guestName, "Guest Login", "0", "0", "avatar_guest"}));
  ASSERT_TRUE(t.phone(2).Press("Canvas/PlayerInfo/Content/Closebtn"));
  ASSERT_TRUE(t.phone(1).Press(SeatPath("ProfilePanel", 3)));
  EXPECT_EQ(InfoWindow(t, 1), (InfoView{guestName, "Guest Login", "0", "0", "avatar_guest"}));
  ASSERT_TRUE(t.phone(1).Press("Canvas/PlayerInfo/Content/Closebtn"));
  t.table().RunSeconds(1);
  ASSERT_TRUE(t.phone(1).Press(SeatPath("ProfilePanel", 1)));
  EXPECT_EQ(InfoWindow(t, 1), (InfoView{"Ann", "Account Login", "9", "2", "player:" + annId}));

  // The match goes on with the windows open: both phones play it to its result.
  ASSERT_TRUE(t.phone(1).Press("Canvas/PlayerInfo/Content/Closebtn"));
  ASSERT_TRUE(t.PlayToResult());
}

TEST(PlayerPanels, FourPhonesSeatEveryRecordByThePlayersNumbers) {
  OnlineTable t(4);
  ASSERT_TRUE(t.ready);
  ServerSide side(HttpBase(t.RoomsUrl()));
  // Each guest's record gets hands of its own, so that every seat shows whose record it holds.
  std::string names[5];
  for (int n = 1; n <= 4; ++n) {
    names[n] = MenuName(t, n);
    UserInformation record{names[n], "", "Guest", 10 * n + 1, n};
    ASSERT_TRUE(side.Put(t.world(n).DeviceId(), t.world(n).Store().GetString(GuestTokenKey(HttpBase(t.RoomsUrl())), ""),
                         nlohmann::json::parse(record.ToJson()))
                    .Ok())
        << "phone " << n;
  }
  ASSERT_EQ(std::set<std::string>(names + 1, names + 5).size(), 4u) << "the guests' names differ";
  for (int n = 1; n <= 4; ++n) ASSERT_TRUE(t.StartRandom(n, 4));
  ASSERT_TRUE(t.WaitAllRunning());
  auto filled = [&] {
    for (int n = 1; n <= 4; ++n)
      for (int seat = 2; seat <= 4; ++seat)
        if (HandsOf(t, n, seat).won == 0) return false;
    return true;
  };
  ASSERT_TRUE(WaitStill(t, filled));
  // Phone n is the player numbered n; the player numbered R sits at seat ((R - n) mod 4) + 1.
  for (int n = 1; n <= 4; ++n) {
    for (int r = 1; r <= 4; ++r) {
      const int seat = ((r - n) % 4 + 4) % 4 + 1;
      SCOPED_TRACE("phone " + std::to_string(n) + ", player " + std::to_string(r));
      EXPECT_EQ(Panel(t, n, seat), (PanelView{names[r], "avatar_guest"}));
      if (seat != 1) {
        EXPECT_EQ(HandsOf(t, n, seat), (Hands{"Guest", 10 * r + 1, r}));
      }
      EXPECT_TRUE(t.world(n).Find(SeatPath("ProfilePanel", seat))->button->interactable);
    }
  }
  // The match goes on: every phone plays its own seat.
  const int turn = t.Turn(1);
  ASSERT_TRUE(t.table().RunUntil(
      [&] {
        for (int n = 1; n <= 4; ++n) t.PlayOwnSeat(n);
        return t.Turn(1) >= turn + 4;
      },
      120));
}

// A member of the room whose record cannot be shown: the panel keeps the board's own label and
// picture, the window says no hands, and the match begins (or, without a number, waits) as ever.
TEST(PlayerPanels, AMemberWithoutARecordOrANumberLeavesItsPanelAsItWas) {
  struct Case {
    const char* what;
    net::Table properties;
    const char* log;
    bool starts;
  } cases[] = {
      {"no record under its key",
       {{"Info", std::string("nobody-has-this")}, {"PlayerNumber", 2}},
       "no record of the player numbered 2 (nobody-has-this): its panel stays as it is",
       true},
      {"no key at all", {{"PlayerNumber", 2}}, "the player numbered 2 has no record key (\"Info\")", true},
      {"a number that is not an integer",
       {{"Info", std::string("x")}, {"PlayerNumber", std::string("2")}},
       "waiting for the PlayerNumber of actor 2",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OnlineTable t(1);
    ASSERT_TRUE(t.ready);
    net::NetLoop loop;
    testing::RoomPlayer peer(loop, "peer");
    ASSERT_TRUE(peer.Connect(t.RoomsUrl()));
    ASSERT_TRUE(t.StartRandom(1, 2));
    ASSERT_TRUE(t.WaitReal([&] { return t.Client(1).InRoom(); }));
    ASSERT_TRUE(peer.JoinRandom(2));
    peer.client().SetLocalPlayerProperties(c.properties);
    peer.client().Ping();
    ASSERT_TRUE(peer.WaitFor("pong"));
    t.table().RunSeconds(c.starts ? 2 : 12);
    EXPECT_TRUE(WaitStill(t, [&] { return t.Logged(1, c.log); }));
    EXPECT_EQ(Panel(t, 1, 3), (PanelView{"Player3", "avatar_guest"}));
    EXPECT_EQ(HandsOf(t, 1, 3), (Hands{"", 0, 0}));
    EXPECT_EQ(t.Turn(1) >= 1, c.starts);
    if (!c.starts) continue;
    ASSERT_TRUE(t.phone(1).Press(SeatPath("ProfilePanel", 3)));
    EXPECT_EQ(InfoWindow(t, 1), (InfoView{"Player3", "No record read", "0", "0", "avatar_guest"}));
    ASSERT_TRUE(t.phone(1).Press("Canvas/PlayerInfo/Content/Closebtn"));
    EXPECT_TRUE(t.PlayOwnSeat(1)) << "phone 1 still rolls its turn";
  }
}

// The PNG of a picture: the signature and an IHDR chunk of `width` x `height`, then `padding`.
std::string PngHead(std::uint32_t width, std::uint32_t height, std::size_t padding = 0) {
  std::string png = "\x89PNG\r\n\x1a\n";
  png += std::string("\0\0\0\x0dIHDR", 8);
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((v >> shift) & 0xFF);
  png += std::string("\x08\x06\0\0\0", 5);
  return png + std::string(padding, '\0');
}

// Phone 1's records and pictures come through a raw peer that passes the real server's answers
// on, except for the answers each case names; each case hands phone 1's board one more record.
class PanelsBehindARawPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(raw.Listening());
    ASSERT_EQ(t.table().AddPhone(), 1);
    // Phone 1 meets the server through the peer: its room connection and its records.
    RoomServiceSettings through = RoomServiceFor(t.world(1));
    through.url = "ws://127.0.0.1:" + raw.Base().substr(raw.Base().rfind(':') + 1) + "/rooms";
    SetRoomServiceFor(t.world(1), through);
    ASSERT_EQ(t.table().AddPhone(), 2);
    ASSERT_TRUE(t.WaitReal([&] { return t.AllOnMenuAndConnected(); }));
    ASSERT_TRUE(t.StartRandom(1, 2));
    ASSERT_TRUE(t.StartRandom(2, 2));
    ASSERT_TRUE(t.WaitAllRunning());
    ASSERT_TRUE(WaitStill(t, [&] { return Panel(t, 1, 3).name == MenuName(t, 2); }));
  }
  // Hands phone 1's board the record under `key`, as the seating does for the player numbered 2,
  // and runs the table until `done` holds (the answers take real time to come).
  bool Assign(const std::string& key, const std::function<bool()>& done) {
    t.On(1, [&] { OnlineTimer::Instance()->AssignNaming(key, 2, 1); });
    const bool held = WaitStill(t, done);
    t.table().RunFrames(2);
    return held;
  }
  // An error line `text` on phone 1 from log entry `from` on.
  bool ErrorSince(std::size_t from, const std::string& text) {
    const auto& logs = t.world(1).Logs();
    for (std::size_t i = from; i < logs.size(); ++i)
      if (logs[i].level == LogLevel::Error && logs[i].text == text) return true;
    return false;
  }
  static std::string Record(const std::string& name, const std::string& id) {
    return UserInformation{name, id, "FB", 5, 6}.ToJson();
  }

  OnlineTable t{0};
  RawHttpPeer raw{HttpPort(t.RoomsUrl())};
};

TEST_F(PanelsBehindARawPeer, ARecordThatIsMissingMalformedOrHugeLeavesThePanelAsItWas) {
  struct Case {
    const char* key;
    RawHttpPeer::Answer answer;
    const char* log;
  } cases[] = {
      {"gone", {404, "application/json", R"({"error":"no such record"})"}, "(gone) cannot be read: no such record"},
      {"empty", {200, "application/json", "null"}, "no record of the player numbered 2 (empty)"},
      {"garbled", {200, "application/json", R"({"UserName":"Eve","Tot)"}, "(garbled) cannot be read: the answer is not JSON"},
      {"listed", {200, "application/json", R"(["Eve",1,2])"}, "(listed) cannot be read: the answer is not a record"},
      {"huge", {200, "application/json", Record(std::string(2 << 20, 'E'), "eve")}, "(huge) cannot be read: the answer is 2097"},
      {"broken", {500, "text/html", "<html>down</html>"}, "(broken) cannot be read: HTTP 500"},
  };
  const PanelView shown = Panel(t, 1, 3);
  const Hands hands = HandsOf(t, 1, 3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    raw.Set(std::string("/users/") + c.key + ".json", c.answer);
    EXPECT_TRUE(Assign(c.key, [&] { return t.Logged(1, c.log); }));
    EXPECT_EQ(Panel(t, 1, 3), shown);
    EXPECT_EQ(HandsOf(t, 1, 3), hands);
  }
  EXPECT_TRUE(t.PlayOwnSeat(1)) << "the match goes on";
}

TEST_F(PanelsBehindARawPeer, APictureThatIsNotAPngOrTooLargeKeepsThePictureShownBefore) {
  // First a real picture of the server, passed on: it shows.
  raw.Set("/users/pia.json", {200, "application/json", Record("Pia", "pia-id")});
  ASSERT_TRUE(Assign("pia", [&] { return Panel(t, 1, 3).picture == "player:pia-id"; })) << Panel(t, 1, 3);
  EXPECT_EQ(HandsOf(t, 1, 3), (Hands{"FB", 5, 6}));
  struct Case {
    const char* id;
    RawHttpPeer::Answer picture;
    const char* why;
  } cases[] = {
      {"text", {200, "text/plain", "a picture, honestly"}, "not a PNG"},
      {"heavy", {200, "image/png", PngHead(64, 64, 1 << 20)}, "1048605 bytes, more than 1048576"},
      {"wide", {200, "image/png", PngHead(4096, 64)}, "4096 x 64 pixels, not within 1024 x 1024"},
      {"tall", {200, "image/png", PngHead(64, 1025)}, "64 x 1025 pixels"},
      {"flat", {200, "image/png", PngHead(0, 64)}, "0 x 64 pixels"},
      {"headless", {200, "image/png", "\x89PNG\r\n\x1a\nnot a chunk"}, "a PNG without its header"},
      {"lost", {404, "text/plain", "no"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string key = std::string("key-") + c.id;
    raw.Set("/users/" + key + ".json", {200, "application/json", Record(std::string("Pic ") + c.id, c.id)});
    raw.Set(std::string("/") + c.id + "/picture", c.picture);
    const std::size_t from = t.world(1).Logs().size();
    EXPECT_TRUE(Assign(key, [&] { return ErrorSince(from, "Player3"); })) << "the picture's object is named in the error log";
    EXPECT_EQ(Panel(t, 1, 3), (PanelView{std::string("Pic ") + c.id, "player:pia-id"})) << "the record shows, the picture stays";
    if (*c.why) {
      EXPECT_TRUE(t.Logged(1, std::string("the picture of ") + c.id + " is refused: " + c.why));
    }
    EXPECT_EQ(t.phone(1).backend().addedPictures.count(std::string("player:") + c.id), 0u);
  }
  EXPECT_TRUE(t.PlayOwnSeat(1)) << "the match goes on";
}

// A seat marked on its label (a player who left) keeps the mark when a record comes after it;
// taking the mark away shows the seat's name again.
TEST_F(PanelsBehindARawPeer, AMarkOnASeatStaysOverALateRecordAndGoesWhenTakenAway) {
  auto mark = [&](const std::string& text) { t.On(1, [&] { OnlineTimer::Instance()->SetSeatMark(Player::Player3, text); }); };
  mark("Left");
  EXPECT_EQ(Panel(t, 1, 3).name, "Left");
  raw.Set("/users/late.json", {200, "application/json", UserInformation{"Lou", "", "Guest", 1, 1}.ToJson()});
  ASSERT_TRUE(Assign("late", [&] { return HandsOf(t, 1, 3) == Hands{"Guest", 1, 1}; }));
  EXPECT_EQ(Panel(t, 1, 3).name, "Left");
  EXPECT_EQ(MenuSeatName(t, 1, 3), "Lou");
  mark("");
  EXPECT_EQ(Panel(t, 1, 3).name, "Lou");
}

}  // namespace
}  // namespace pondra::test
