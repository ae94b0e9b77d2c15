#include <gtest/gtest.h>

#include <sstream>

#include "platform/console/script_console.h"
#include "platform/console/state_printer.h"
#include "test_helpers.h"

namespace pondra {
namespace {

class Console : public ::testing::Test {
 protected:
  Console() : console(f, &f.backend()) {
    World::Scope scope(f.world());
    Node* menu = f.world().CreateNode("Menu");
    Node* play = f.world().CreateNode("Play", menu);
    play->size = {200, 80};
    play->text = Text{"Play"};
    play->button = Button{};
    play->button->AddListener([this] {
      f.world().Platform().ShowToast("Let's play");
      // The first press finds no stored value and counts from 0, so one press gives 1.
      f.world().Store().SetInt("Played", f.world().Store().GetInt("Played") + 1);
    });
    Node* name = f.world().CreateNode("Name", menu);
    name->inputField = InputField{};
  }
  int Run(const std::string& script) {
    std::istringstream in(script);
    // Drops the output of an earlier Run, so a test that runs several scripts sees only the latest
    // one's text.
    out.str("");
    return console.Run(in, out, "test.txt");
  }
  // Must stay above console, which is constructed from it: members are initialised in the order of
  // their declaration.
  HeadlessFixture f;
  ScriptConsole console;
  std::ostringstream out;
};

TEST_F(Console, ScriptThatHoldsRunsToItsEnd) {
  int status =
      Run("# a comment line\n"
          "press Menu/Play   # pressing once\n"
          "type Menu/Name \"Ann #1\" \n"
          "wait 15\n"
          "dice 6 1\n"
          "expect store.Played 1\n"
          "expect nodes.Menu/Name.text \"Ann #1\"\n"
          "expect log.toasts [\"Let's play\"]\n"
          "expect nodes.Menu/Play.interactable true\n"
          "print Menu\n"
          "expect log.toasts []\n");
  EXPECT_EQ(status, 0) << out.str();
  EXPECT_NEAR(f.world().Time(), 2.0 / 60 + 15, 1e-6);  // a 15 s wait in virtual time
  EXPECT_EQ(f.world().Random().Range(1, 7), 6);
  auto printed = nlohmann::json::parse(out.str());
  EXPECT_EQ(printed["nodes"]["Menu/Play"]["text"], "Play");
  EXPECT_EQ(printed["stack"], nlohmann::json::array());
}

TEST_F(Console, ExitStatusAndMessageNameTheLine) {
  struct Case {
    std::string script;
    int status;
    std::string message;
  };
  const std::string deepValue = std::string(100000, '[') + std::string(100000, ']');
  for (const auto& c : std::vector<Case>{
           {"frames 2\nexpect store.Played 1\n", 1, "test.txt:2: expect store.Played: got nothing, want 1"},
           {"press Menu/Play\nexpect store.Played 2\n", 1, "test.txt:2: expect store.Played: got "},
           {"\n\nfly away\n", 2, "test.txt:3: unknown command 'fly'"},
           {"wait soon\n", 2, "test.txt:1: wait: SECONDS must be a number"},
           {"dice 7\n", 2, "die value '7' is not 1 to 6"},
           {"press Menu/Nothing\n", 2, "no node at 'Menu/Nothing'"},
           {"open NoSuch/Template\n", 2, "could not be created"},
           {"tapat 1\n", 2, "expects 2 argument(s)"},
           {"type Menu/Name \"unclosed\n", 2, "unterminated quote"},
           {"expect store.Played " + deepValue + "\n", 2,
            "test.txt:1: expect store.Played: the value is nested deeper than 100 levels"},
       }) {
    EXPECT_EQ(Run(c.script), c.status) << c.script;
    EXPECT_NE(out.str().find(c.message), std::string::npos) << "script: " << c.script << "\noutput: " << out.str();
  }
}

TEST_F(Console, GameCommandsAndStateSectionsPlugIn) {
  console.AddCommand("double", "double N",
                     [](ScriptConsole::Context& c, const std::vector<std::string>& args, const std::string&, std::string& error) {
                       if (args.size() != 1) {
                         error = "needs N";
                         return false;
                       }
                       c.world.Store().SetInt("Doubled", std::stoi(args[0]) * 2);
                       return true;
                     });
  console.AddStateSection("match", [](World& w) {
    return nlohmann::json{{"PlayerTurn", "Player3"}, {"Dice1", w.Store().GetInt("Doubled")}};
  });
  EXPECT_EQ(Run("double 3\nexpect match.PlayerTurn Player3\nexpect match.Dice1 6\n"), 0) << out.str();
  EXPECT_EQ(Run("double\n"), 2);
  EXPECT_NE(out.str().find("test.txt:1: double: needs N"), std::string::npos);
}

TEST_F(Console, QuotedValuesAreStringsWhateverTheirText) {
  {
    World::Scope scope(f.world());
    f.world().Store().SetString("Room", "10000004");
    f.world().Store().SetString("Flag", "true");
    f.world().Store().SetInt("Count", 10000004);
  }
  struct Case {
    std::string line;
    int status;
  };
  for (const auto& c : std::vector<Case>{
           {"expect store.Room \"10000004\"", 0},
           {"expect store.Room 10000004", 1},
           {"expect store.Count 10000004", 0},
           {"expect store.Count \"10000004\"", 1},
           {"expect store.Flag \"true\"", 0},
           {"expect store.Flag true", 1},
       }) {
    EXPECT_EQ(Run(c.line + "\n"), c.status) << c.line << "\n" << out.str();
  }
  // A quoted text that is no JSON string is still that text.
  EXPECT_EQ(ScriptConsole::ParseValue("\"C:\\x\""), "C:\\x");
  EXPECT_EQ(ScriptConsole::ParseValue("\"10000004\""), "10000004");
}

TEST_F(Console, BrokenTextInTheStateIsPrintedWithReplacementCharacters) {
  {
    // A label written by code, not typed: a name cut inside its last character.
    World::Scope scope(f.world());
    f.world().Find("Menu/Play")->text->text = "a\xC3\x84\xC3";
  }
  EXPECT_EQ(Run("print Menu\nexpect nodes.Menu/Play.text Play\n"), 1) << out.str();
  std::istringstream lines(out.str());
  std::string printed, message;
  std::getline(lines, printed);
  std::getline(lines, message);
  EXPECT_EQ(nlohmann::json::parse(printed)["nodes"]["Menu/Play"]["text"], "a\xC3\x84\xEF\xBF\xBD");
  EXPECT_NE(message.find("got \"a\xC3\x84\xEF\xBF\xBD\", want \"Play\""), std::string::npos) << message;
}

TEST(StateLookup, DottedKeysReachObjectsAndArrays) {
  auto state =
      nlohmann::json::parse(R"({"stack":["Gameplay","Confirmation"],"match":{"tokens":{"Player1":{"Token_1":{"index":0}}}}})");
  ASSERT_NE(Lookup(state, "stack.1"), nullptr);
  EXPECT_EQ(*Lookup(state, "stack.1"), "Confirmation");
  EXPECT_EQ(*Lookup(state, "match.tokens.Player1.Token_1.index"), 0);
  EXPECT_EQ(Lookup(state, "stack.2"), nullptr);
  EXPECT_EQ(Lookup(state, "match.tokens.Player9"), nullptr);
  EXPECT_EQ(Lookup(state, "stack.x"), nullptr);
}

}  // namespace
}  // namespace pondra
