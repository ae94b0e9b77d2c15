#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/console/script_driver.h"

namespace pondra {

class RecordingBackend;

// Plays a scenario line by line: one command per line, '#' starts a comment, "double quotes"
// keep spaces inside one argument. Exit status: 0 when the script ran to its end, 1 when an
// `expect` failed, 2 for an unknown command or a bad argument (the message names the line).
class ScriptConsole {
 public:
  struct Context {
    ScriptDriver& driver;
    World& world;  // the driver's world as the command starts (the selected phone's)
    std::ostream& out;
    // The arguments as written, quotes kept: a VALUE written "10000004" is a string.
    const std::vector<std::string>& written;
  };
  // A command gets its arguments and `rest`, the raw line after its first argument (the TEXT of
  // `type PATH TEXT`); it returns false with `error` set for a bad argument.
  using Command =
      std::function<bool(Context&, const std::vector<std::string>& args, const std::string& rest, std::string& error)>;
  using StateSection = std::function<nlohmann::json(World&)>;

  ScriptConsole(ScriptDriver& driver, RecordingBackend* recorder);

  void AddCommand(const std::string& name, const std::string& usage, Command command);
  void AddStateSection(const std::string& name, StateSection section);

  int Run(std::istream& in, std::ostream& out, const std::string& scriptName);
  // The state that `print` writes; `path` limits "nodes" to a subtree.
  nlohmann::json State(const std::string& path, bool advanceLog);
  std::string Usage() const;

  // With `written`, each argument also as written, its quotes kept.
  static std::vector<std::string> SplitArguments(const std::string& line, std::string& error,
                                                 std::vector<std::string>* written = nullptr);
  // A VALUE as a script writes it: JSON (`6`, `true`, `"10000004"`, `["a"]`), else the text as a
  // string (a bare word, or quoted text that is no JSON string). Throws JsonTooDeep.
  static nlohmann::json ParseValue(const std::string& text);
  // Whether the state's value `got` (null when the key is missing) equals VALUE `want`; numbers
  // within 1e-6.
  static bool SameValue(const nlohmann::json* got, const nlohmann::json& want);

 private:
  struct Entry {
    std::string usage;
    Command command;
  };
  void AddBuiltins();
  nlohmann::json LogSinceLastPrint(bool advance);

  ScriptDriver& driver_;
  RecordingBackend* recorder_;
  std::map<std::string, Entry> commands_;
  std::vector<std::pair<std::string, StateSection>> sections_;
  std::size_t soundsSeen_ = 0, toastsSeen_ = 0, urlsSeen_ = 0, sharesSeen_ = 0;
  int vibrationsSeen_ = 0;
};

}  // namespace pondra
