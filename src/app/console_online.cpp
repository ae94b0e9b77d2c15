#include "app/console_online.h"

#include <charconv>
#include <cmath>
#include <ostream>

#include "app/phone_table.h"
#include "match/gameplay.h"
#include "online/multiplayer_manager.h"
#include "online/online_game_play.h"
#include "online/online_timer.h"
#include "online/quick_chat.h"
#include "online/start_online_game.h"
#include "platform/console/script_console.h"
#include "platform/console/scripted_input.h"
#include "platform/console/state_printer.h"
#include "platform/net/room_client.h"

namespace pondra {

using nlohmann::json;

namespace {
// Accepts the text only as a whole: stod stops at the first character it cannot use, so "12s"
// leaves used at 2 of 3 and is refused. Text that is no number or is out of range makes stod
// throw, and "inf" or "nan" fails the finite check. On a refusal `value` may already have been
// overwritten.
bool ParseNumber(const std::string& text, double& value) {
  try {
    std::size_t used = 0;
    value = std::stod(text, &used);
    return used == text.size() && std::isfinite(value);
  } catch (const std::exception&) {
    return false;
  }
}

// The quick-chat bubbles showing per seat: the item's number, text or picture, seconds left.
json ChatState(const QuickChat& chat) {
  json seats = json::object();
  for (int k = 0; k < 4; ++k) {
    const auto seat = static_cast<Player>(k);
    const ChatItem* item = QuickChat::Item(chat.BubbleOf(seat).item);
    seats[PlayerTag(seat)] = item ? json{{"chat", chat.BubbleOf(seat).item},
                                         {"text", item->text},
                                         {"picture", item->picture},
                                         {"seconds", std::round(chat.SecondsLeft(seat) * 1000) / 1000}}
                                  : json(nullptr);
  }
  return {{"bubbles", seats}, {"showsOthers", chat.ShowsOthers()}, {"trayOpen", chat.TrayOpen()}};
}

json RoomState(World& world) {
  World::Scope scope(world);
  auto* rooms = MultiplayerManager::Instance();
  if (!rooms) return nullptr;
  json state = {{"RoomPlayer", rooms->RoomPlayer},       {"JoinedButNotStart", rooms->JoinedButNotStart},
                {"IsGameRunning", rooms->IsGameRunning}, {"GoingLeftRoom", rooms->GoingLeftRoom},
                {"LivePlayer", rooms->LivePlayer},       {"ManualyCreatedRoom", rooms->ManualyCreatedRoom},
                {"service", rooms->HasRoomService()}};
  const net::RoomClient* client = rooms->Client();
  state["connected"] = client && client->IsConnected();
  state["client"] = client ? client->StateName() : "none";
  state["players"] = rooms->GetTotalPlayer();
  const net::RoomInfo* room = client ? client->CurrentRoom() : nullptr;
  state["room"] = room ? json(room->name) : json(nullptr);
  state["actor"] = client ? client->LocalActor() : 0;
  state["master"] = client && client->IsMasterClient();
  json members = json::object();
  if (room)
    for (auto& [actor, m] : room->members) {
      const std::int32_t* number = net::Find<std::int32_t>(m.properties, "PlayerNumber");
      members[std::to_string(actor)] = {{"PlayerNumber", number ? json(*number) : json(nullptr)}, {"inactive", m.inactive}};
    }
  state["members"] = members;
  auto* turns = StartOnlineGame::Instance();
  TurnManager* manager = turns ? turns->turnManager : nullptr;
  state["Turn"] = manager ? manager->Turn() : 0;
  json finished = json::array();
  if (manager)
    for (int actor : manager->finishedPlayers) finished.push_back(actor);
  state["finished"] = finished;
  auto number = turns ? turns->LocalPlayerNumber() : std::nullopt;
  state["PlayerNumber"] = number ? json(*number) : json(nullptr);
  json seats = json::object();
  if (turns)
    for (auto& [actor, seat] : turns->SeatMap()) seats[std::to_string(actor)] = PlayerTag(seat);
  state["seats"] = seats;
  state["pending"] = turns ? turns->PendingMoves() : 0;
  if (auto* online = OnlineGamePlay::Instance()) {
    state["PawnNumber"] = online->PawnNumber;
    state["TurnCount"] = online->TurnCount;
    state["NextTurnIndex"] = online->NextTurnIndex;
  }
  if (auto* clock = OnlineTimer::Instance())
    state["clock"] = {{"IsTimerStart", clock->IsTimerStart},
                      {"TimerValue", clock->TimerValue},
                      {"CurrentTurn", PlayerTag(clock->CurrentTurn)},
                      {"TimeOuts", clock->PlayerTimeOutCnt}};
  if (auto* panels = OnlineTimer::Instance()) {
    json seatPanels = json::object();
    for (int k = 0; k < 4; ++k) {
      Node* label = panels->NameLabelOf(static_cast<Player>(k));
      Node* picture = panels->PictureOf(static_cast<Player>(k));
      seatPanels[PlayerTag(static_cast<Player>(k))] = {{"name", label && label->text ? label->text->text : ""},
                                                       {"picture", picture && picture->image ? picture->image->picture : ""}};
    }
    state["panels"] = seatPanels;
  }
  if (auto* chat = QuickChat::Instance()) state["chat"] = ChatState(*chat);
  return state;
}

bool HasResult(World& world) { return world.Find("Canvas/WinningScreen") != nullptr; }
}  // namespace

bool PlayOwnOnlineSeat(ScriptDriver& driver, World& world) {
  std::string path;
  bool tap = false;
  {
    World::Scope scope(world);
    auto* online = OnlineGamePlay::Instance();
    MatchEngine* g = online ? online->Rules() : nullptr;
    if (!g || g->IsGameOver || g->PlayerTurn != Player::Player1) return false;
    Node* die = g->Dices.empty() ? nullptr : g->Dices[0].Get();
    if (die && die->button && die->button->interactable && die->ActiveInHierarchy() && !online->RollInProgress()) {
      path = die->Path();
    } else if (g->MovableKookari.size() > 1 && !g->IsDice1IsMovable && !g->IsDice1IsMoved && g->Dice1 != 0) {
      path = g->MovableKookari.front()->Path();
      tap = true;
    }
  }
  if (path.empty()) return false;
  if (tap) {
    Vec2 centre;
    std::string error;
    return NodeCentre(world, path, centre, error) && driver.TapAt(centre.x, centre.y);
  }
  return driver.Press(path);
}

void AddOnlineConsoleCommands(ScriptConsole& console) {
  console.AddStateSection("room", [](World& world) -> json { return RoomState(world); });

  console.AddCommand(
      "phone", "phone N  the next commands act on phone N (of --phones)",
      [](ScriptConsole::Context& c, const std::vector<std::string>& args, const std::string&, std::string& error) {
        int n = 0;
        if (args.size() != 1 || std::from_chars(args[0].data(), args[0].data() + args[0].size(), n).ec != std::errc()) {
          error = "expects a phone number";
          return false;
        }
        auto* table = dynamic_cast<PhoneTable*>(&c.driver);
        if (!table) {
          error = "there is one phone: run with --headless --phones N";
          return false;
        }
        if (!table->Select(n)) {
          error = "no phone " + args[0] + " (there are " + std::to_string(table->Count()) + ")";
          return false;
        }
        return true;
      });

  console.AddCommand(
      "chat", "chat N  sends quick-chat item N of the online board (1-6 phrases, 7-12 reactions)",
      [](ScriptConsole::Context& c, const std::vector<std::string>& args, const std::string&, std::string& error) {
        int n = 0;
        if (args.size() != 1 || std::from_chars(args[0].data(), args[0].data() + args[0].size(), n).ec != std::errc()) {
          error = "expects an item number";
          return false;
        }
        World::Scope scope(c.driver.GetWorld());
        QuickChat* chat = QuickChat::Instance();
        if (!chat) {
          error = "there is no online board";
          return false;
        }
        // Refusals (an unknown number, too soon) are the game's: logged, and the script goes on.
        if (!chat->Send(n)) c.out << "chat " << n << ": not sent (see the log)\n";
        c.driver.RunFrames(1);
        return true;
      });

  console.AddCommand(
      "until", "until KEY VALUE [SECONDS]  run frames until the state KEY reads VALUE (default 60 s)",
      [&console](ScriptConsole::Context& c, const std::vector<std::string>& args, const std::string&, std::string& error) {
        double seconds = 60;
        if (args.size() < 2 || args.size() > 3 || (args.size() == 3 && !ParseNumber(args[2], seconds))) {
          error = "expects KEY VALUE [SECONDS]";
          return false;
        }
        const json want = ScriptConsole::ParseValue(c.written[1]);
        const double deadline = c.driver.GetWorld().Time() + seconds;
        while (true) {
          json state = console.State("", false);
          const json* got = Lookup(state, args[0]);
          if (ScriptConsole::SameValue(got, want)) return true;
          if (c.driver.GetWorld().Time() >= deadline) {
            c.out << "until " << args[0] << ": still " << (got ? got->dump() : std::string("nothing")) << " after " << seconds
                  << " s\n";
            return true;
          }
          c.driver.RunFrames(1);
        }
      });

  console.AddCommand(
      "online",
      "online play [SECONDS] | online turns N [SECONDS] | online step  play the own seat: to every phone's result (default 900 "
      "s), "
      "until the room's turn number reaches N, or once",
      [](ScriptConsole::Context& c, const std::vector<std::string>& args, const std::string&, std::string& error) {
        auto* table = dynamic_cast<PhoneTable*>(&c.driver);
        const int count = table ? table->Count() : 1;
        auto driverOf = [&](int n) -> ScriptDriver& { return table ? static_cast<ScriptDriver&>(table->Phone(n)) : c.driver; };
        const std::string how = args.empty() ? "" : args[0];
        if (how == "step") {
          // One act, no frame waited for: a page's console plays this between the browser's frames.
          if (args.size() != 1) {
            error = "expects: step";
            return false;
          }
          PlayOwnOnlineSeat(c.driver, c.driver.GetWorld());
          return true;
        }
        double seconds = 900, turn = 0;
        const std::size_t secondsAt = how == "turns" ? 2 : 1;
        const bool bad = (how != "play" && how != "turns") ||
                         (how == "turns" && (args.size() < 2 || !ParseNumber(args[1], turn))) || args.size() > secondsAt + 1 ||
                         (args.size() == secondsAt + 1 && !ParseNumber(args[secondsAt], seconds));
        if (bad) {
          error = "expects: play [SECONDS], turns N [SECONDS] or step";
          return false;
        }
        auto reached = [&](int n) {
          World& world = driverOf(n).GetWorld();
          if (how == "play") return HasResult(world);
          World::Scope scope(world);
          auto* turns = StartOnlineGame::Instance();
          return HasResult(world) || (turns && turns->turnManager && turns->turnManager->Turn() >= turn);
        };
        const double deadline = c.driver.GetWorld().Time() + seconds;
        while (true) {
          bool all = true;
          for (int n = 1; n <= count; ++n) all = all && reached(n);
          if (all) break;
          if (c.driver.GetWorld().Time() >= deadline) {
            c.out << "online " << how << ": " << (how == "play" ? "no result" : "turn " + args[1] + " not reached")
                  << " on every phone after " << seconds << " s\n";
            return true;
          }
          bool pressed = false;
          for (int n = 1; n <= count; ++n)
            pressed = ((how == "play" || !reached(n)) && PlayOwnOnlineSeat(driverOf(n), driverOf(n).GetWorld())) || pressed;
          if (!pressed) c.driver.RunFrames(1);
        }
        if (how != "play") return true;
        c.driver.RunFrames(1);  // the result screens show their text once they start
        for (int n = 1; n <= count; ++n) {
          Node* screen = driverOf(n).GetWorld().Find("Canvas/WinningScreen/Content/Result");
          c.out << "phone " << n << ": " << (screen && screen->text ? screen->text->text : std::string("?")) << "\n";
        }
        return true;
      });
}

}  // namespace pondra
