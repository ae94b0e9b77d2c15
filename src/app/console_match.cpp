#include "app/console_match.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ostream>
#include <sstream>

#include "accounts/score_manager.h"
#include "board_ui/help_indicator.h"
#include "frontend/main_screen.h"
#include "frontend/menu_match_context.h"
#include "frontend/stack_manager.h"
#include "match/gameplay.h"
#include "match/get_current_index.h"
#include "match/match_replay.h"
#include "match/offline_match.h"
#include "platform/console/script_console.h"
#include "platform/core/draw_list.h"
#include "platform/core/input_state.h"
#include "results/win_kookari_collector.h"

namespace pondra {

using nlohmann::json;

namespace {
// Keeps three decimals so that state output is stable and short. The value is widened before
// rounding: 0.1f is about 0.100000001 as a double and comes out as 0.1.
double Round(float v) { return std::round(static_cast<double>(v) * 1000.0) / 1000.0; }

// "layer" is null when the token has no draw layer set. "tappable" needs both a visible token and
// an enabled tap area, so a token can be active without being tappable.
json TokenState(const Node& token) {
  return {{"index", KookariIndex(&token)},
          {"x", Round(token.anchoredPosition.x)},
          {"y", Round(token.anchoredPosition.y)},
          {"layer", token.drawLayer ? json(*token.drawLayer) : json(nullptr)},
          {"tappable", token.ActiveInHierarchy() && token.tapArea && token.tapArea->enabled},
          {"active", token.ActiveInHierarchy()}};
}

json MatchState(MatchEngine& g) {
  json state = {{"PlayerTurn", PlayerTag(g.PlayerTurn)},  {"Dice1", g.Dice1},
                {"NoTurnChange", g.NoTurnChange},         {"IsDice1IsMovable", g.IsDice1IsMovable},
                {"IsDice1IsMoved", g.IsDice1IsMoved},     {"IsGameOver", g.IsGameOver},
                {"IsPlayingAsBoat", g.HasComputerSeats()}};
  json movable = json::array();
  for (Node* t : g.MovableKookari) movable.push_back(t->Name());
  state["MovableKookari"] = movable;
  json tokens = json::object(), dice = json::object(), finished = json::object();
  WinKookariCollector* collector = g.GetNode().GetComponent<WinKookariCollector>();
  const std::vector<Node*>* collected[kSeatCount] = {};
  if (collector) {
    collected[0] = &collector->Player1;
    collected[1] = &collector->Player2;
    collected[2] = &collector->Player3;
    collected[3] = &collector->Player4;
  }
  for (int k = 0; k < kSeatCount; ++k) {
    auto seat = static_cast<Player>(k);
    const std::string& tag = PlayerTag(seat);
    state["Is" + tag + "Win"] = g.IsPlayerWin(seat);
    state["Is" + tag + "AsBoat"] = g.IsPlayerAsBoat(seat);
    json seatTokens = json::object();
    for (Node* t : g.TokensOf(seat)) seatTokens[t->Name()] = TokenState(*t);
    tokens[tag] = seatTokens;
    auto entry = static_cast<std::size_t>(k);
    Node* button = entry < g.Dices.size() ? g.Dices[entry].Get() : nullptr;
    dice[tag] = button ? json{{"active", button->ActiveInHierarchy()},
                              {"interactable", button->button && button->button->interactable},
                              {"picture", button->image ? json(button->image->picture) : json(nullptr)}}
                       : json(nullptr);
    finished[tag] = collected[k] ? collected[k]->size() : 0;
  }
  state["tokens"] = tokens;
  state["dice"] = dice;
  state["finished"] = finished;
  int hints = 0;
  if (HelpIndicator* help = g.GetNode().GetComponentInChildren<HelpIndicator>()) {
    Node& arrow = help->GetNode();
    state["arrow"] = {
        {"x", Round(arrow.anchoredPosition.x)}, {"y", Round(arrow.anchoredPosition.y)}, {"rotation", Round(arrow.rotationZ)}};
    if (Node* parent = help->MoveTokenParent.Get())
      for (auto& marker : parent->Children()) hints += marker->IsPendingDestroy() ? 0 : 1;
  }
  state["hints"] = hints;
  return state;
}

// Accepts a whole number and nothing else: "12" gives 12, while "12a", "4.5", an empty text and a
// value too large for int all return false. Use `out` only after true, because "12a" has already
// stored 12 in it.
bool ParseInt(const std::string& s, int& out) {
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && ptr == s.data() + s.size();
}

MatchEngine* Board(std::string& error) {
  MatchEngine* g = MatchEngine::Instance();
  if (!g) error = "no match is running (start one with `match MODE`)";
  return g;
}

// SEAT TOKEN → the token node of the running match.
Node* TokenArg(MatchEngine& g, const std::vector<std::string>& args, std::string& error) {
  auto seat = PlayerFromTag(args[0]);
  int number = TokenNumber(args[1]);
  if (!seat || number == 0) {
    error = "SEAT is Player1 to Player4 and TOKEN is Token_1 to Token_4";
    return nullptr;
  }
  auto& tokens = g.TokensOf(*seat);
  if (number > static_cast<int>(tokens.size())) {
    error = "the board has no " + args[0] + " " + args[1];
    return nullptr;
  }
  return tokens[static_cast<std::size_t>(number - 1)];
}

// Sets a match up as the main menu does once the players are chosen: the match size and kind,
// the board pushed on the window stack, the mode set-up, the seat names. The main scene is
// opened first when it is not showing (the board belongs to it).
bool StartMatch(ScriptConsole::Context& c, const std::string& mode, std::string& error) {
  const OfflineMode* entry = FindOfflineMode(mode);
  if (!entry) {
    error =
        "MODE is one of LocalTwoPlayer, LocalThreePlayer, LocalFourPlayer, AndroidTwoPlayer, AndroidThreePlayer, "
        "AndroidFourPlayer";
    return false;
  }
  {
    World::Scope scope(c.world);
    if (MatchEngine* old = MatchEngine::Instance()) {
      // Left as Home leaves it, but with no interstitial: it would lie over the new board.
      if (StackManager* stack = StackManager::Instance())
        stack->ReturnToMainMenu();
      else
        c.world.Destroy(&old->GetNode());
    }
  }
  c.driver.RunFrames(1);  // the old board is gone at the end of the frame
  bool menuShown = false;
  {
    World::Scope scope(c.world);
    menuShown = MainScreen::instace() != nullptr;
  }
  if (!menuShown) {
    std::shared_ptr<SceneLoad> load;
    {
      World::Scope scope(c.world);
      load = c.world.Scenes().LoadSceneAsync("Game Screen");
    }
    for (int i = 0; i < 600 && load && !load->isDone; ++i) c.driver.RunFrames(1);
  }
  World::Scope scope(c.world);
  MainScreen* menu = MainScreen::instace();
  Node* board = nullptr;
  if (menu) {
    menu->ResetMatchState();
    menu->IsComputer = entry->computer;
    if (auto* score = ScoreManager::instace()) {
      score->ClearMatchSize();
      score->TwoPlayer = entry->players == 2;
      score->ThreePlayer = entry->players == 3;
      score->FourPlayer = entry->players == 4;
    }
    if (Node* root = menu->MainMenu.Get()) root->SetActive(false);
    board = menu->InitializeGameplay();
  } else {
    board = c.world.Instantiate("Gameplay/Gameplay", nullptr, "Gameplay");
    if (board)
      if (StackManager* stack = StackManager::Instance()) stack->Push(board);
  }
  Gameplay* g = board ? board->GetComponent<Gameplay>() : nullptr;
  if (!g) {
    error = "the board template \"Gameplay/Gameplay\" could not be created";
    return false;
  }
  SetUpOfflineMatch(*g, *entry, &MenuMatchContext::Shared());
  if (menu) menu->WriteTextOfPlayer((entry->computer ? 0 : 3) + entry->players - 2);
  c.driver.RunFrames(1);  // the board's start-up
  return true;
}

// Writes one bracketed group for each seat, such as "Player1 [0 5 12 40]". Used for the final
// board and for the message when two boards differ.
std::string BoardText(const MatchLog::Board& board) {
  std::ostringstream text;
  for (std::size_t k = 0; k < board.size(); ++k) {
    text << (k ? " " : "") << PlayerTag(static_cast<Player>(k)) << " [";
    for (std::size_t t = 0; t < 4; ++t) text << (t ? " " : "") << board[k][t];
    text << "]";
  }
  return text.str();
}

// Plays a match log again on a new board (an online log on the offline board of its room size:
// the rules are the same) and checks that it ends on the log's final board.
bool ReplayMatch(ScriptConsole::Context& c, const std::string& file, std::string& error) {
  MatchLog log;
  if (!MatchLog::Load(file, log, error)) return false;
  std::string mode = log.mode == "OnlineTwoPlayer"    ? "LocalTwoPlayer"
                     : log.mode == "OnlineFourPlayer" ? "LocalFourPlayer"
                                                      : log.mode;
  if (!StartMatch(c, mode, error)) return false;
  Ref<Node> board;
  {
    World::Scope scope(c.world);
    Gameplay* g = Gameplay::Instance();
    if (!g) {
      error = "no board";
      return false;
    }
    board = g->GetNode().AsRef();
    if (MainScreen* menu = MainScreen::instace(); menu && !log.online && mode.rfind("Local", 0) == 0) {
      std::string* names[] = {&menu->Player1Name, &menu->Player2Name, &menu->Player3Name, &menu->Player4Name};
      for (std::size_t k = 0; k < 4; ++k) *names[k] = log.names[k];
      menu->WriteTextOfPlayer(3 + (mode == "LocalTwoPlayer" ? 0 : mode == "LocalThreePlayer" ? 1 : 2));
    }
    g->GetNode().AddComponent<MatchReplay>()->Play(log);
  }
  c.out << "replay: " << file << ": " << log.mode << ", " << log.rolls.size() << " rolls\n";
  // Bounded: no roll of a match takes more than a few seconds of game time.
  const double limit = 60 + 10.0 * static_cast<double>(log.rolls.size());
  for (double t = 0; t < limit; t += 0.5) {
    c.driver.RunSeconds(0.5);
    World::Scope scope(c.world);
    Node* n = board.Get();
    MatchReplay* replay = n ? n->GetComponent<MatchReplay>() : nullptr;
    if (!replay) {
      error = "the board was closed during the replay";
      return false;
    }
    if (!replay->Done()) continue;
    if (replay->Diverged()) {
      error = "after " + std::to_string(replay->RollsPlayed()) + " rolls: " + replay->Problem();
      return false;
    }
    MatchLog::Board reached = BoardIndices(*n->GetComponent<Gameplay>());
    c.out << "replay: final board " << BoardText(reached) << "\n";
    if (log.final && *log.final != reached) {
      error = "the final board differs from the log's " + BoardText(*log.final);
      return false;
    }
    c.out << "replay: " << (log.final ? "the same final board as the log's" : "the log holds no final board to compare") << "\n";
    return true;
  }
  error = "the replay did not end within " + std::to_string(static_cast<int>(limit)) + " s of game time";
  return false;
}
}  // namespace

void AddMatchConsoleCommands(ScriptConsole& console) {
  console.AddStateSection("match", [](World&) -> json {
    MatchEngine* g = MatchEngine::Instance();
    return g ? MatchState(*g) : json(nullptr);
  });
  console.AddCommand("match", "match MODE  build a board and set up a match (LocalTwoPlayer ... AndroidFourPlayer)",
                     [](ScriptConsole::Context& c, const std::vector<std::string>& args, const std::string&, std::string& error) {
                       if (args.size() != 1) {
                         error = "expects 1 argument";
                         return false;
                       }
                       return StartMatch(c, args[0], error);
                     });
  console.AddCommand("replay",
                     "replay FILE  play a saved match log again on a new board; fails unless it reaches the log's final board",
                     [](ScriptConsole::Context& c, const std::vector<std::string>& args, const std::string&, std::string& error) {
                       if (args.size() != 1) {
                         error = "expects 1 argument";
                         return false;
                       }
                       return ReplayMatch(c, args[0], error);
                     });
  console.AddCommand(
      "key", "key NAME  a play key as the window delivers it (space, enter, 1 to 4, left, right, up, down, f1, ?); one frame",
      [](ScriptConsole::Context& c, const std::vector<std::string>& args, const std::string&, std::string& error) {
        static const char* kKeys[] = {"space", "enter", "1", "2", "3", "4", "left", "right", "up", "down", "f1", "?"};
        if (args.size() != 1 || std::find(std::begin(kKeys), std::end(kKeys), args[0]) == std::end(kKeys)) {
          error = "NAME is one of space, enter, 1, 2, 3, 4, left, right, up, down, f1, ?";
          return false;
        }
        c.world.Input().Queue(args[0] == "enter" ? InputEvent{KeyEnter{}} : InputEvent{KeyPressed{args[0]}});
        c.driver.RunFrames(1);
        return true;
      });
  console.AddCommand("roll", "roll  press the dice button of the seat to move (nothing when it is not interactable)",
                     [](ScriptConsole::Context& c, const std::vector<std::string>& args, const std::string&, std::string& error) {
                       if (!args.empty()) {
                         error = "expects no argument";
                         return false;
                       }
                       std::string path;
                       {
                         World::Scope scope(c.world);
                         MatchEngine* g = Board(error);
                         if (!g) return false;
                         auto k = static_cast<std::size_t>(SeatNumber(g->PlayerTurn));
                         Node* dice = k < g->Dices.size() ? g->Dices[k].Get() : nullptr;
                         if (!dice || !dice->button || !dice->ActiveInHierarchy() || !dice->button->interactable) {
                           c.out << "roll: the dice button of " << PlayerTag(g->PlayerTurn) << " is not interactable\n";
                           return true;
                         }
                         path = dice->Path();
                       }
                       if (!c.driver.Press(path)) c.out << "roll: " << c.driver.LastError() << "\n";
                       return true;
                     });
  console.AddCommand("tap", "tap SEAT TOKEN  pointer-down on a token, e.g. tap Player1 Token_2",
                     [](ScriptConsole::Context& c, const std::vector<std::string>& args, const std::string&, std::string& error) {
                       if (args.size() != 2) {
                         error = "expects 2 arguments";
                         return false;
                       }
                       Vec2 at;
                       {
                         World::Scope scope(c.world);
                         MatchEngine* g = Board(error);
                         Node* token = g ? TokenArg(*g, args, error) : nullptr;
                         if (!token) return false;
                         if (!token->ActiveInHierarchy()) {
                           c.out << "tap: " << args[0] << " " << args[1] << " is not on the board\n";
                           return true;
                         }
                         at = ComputeCanvasTransform(*token).position;
                       }
                       if (!c.driver.TapAt(at.x, at.y)) c.out << "tap: " << c.driver.LastError() << "\n";
                       return true;
                     });
  console.AddCommand("place", "place SEAT TOKEN INDEX  put a token at a path index (0 to 40), laid out as the game would",
                     [](ScriptConsole::Context& c, const std::vector<std::string>& args, const std::string&, std::string& error) {
                       int index = 0;
                       if (args.size() != 3) {
                         error = "expects 3 arguments";
                         return false;
                       }
                       if (!ParseInt(args[2], index) || index < 0 || index > 40) {
                         error = "INDEX must be a whole number from 0 to 40";
                         return false;
                       }
                       World::Scope scope(c.world);
                       MatchEngine* g = Board(error);
                       Node* token = g ? TokenArg(*g, args, error) : nullptr;
                       if (!token) return false;
                       g->PlaceKookari(token, index);
                       return true;
                     });
}

}  // namespace pondra
