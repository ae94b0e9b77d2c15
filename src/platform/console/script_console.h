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
    World& world;
    std::ostream& out;
  };
  // A command gets its arguments (and the raw rest of the line); it returns false with `error`
  // set for a bad argument.
  using Command = std::function<bool(Context&, const std::vector<std::string>& args, const std::string& rest, std::string& error)>;
  using StateSection = std::function<nlohmann::json(World&)>;

  ScriptConsole(ScriptDriver& driver, RecordingBackend* recorder);

  void AddCommand(const std::string& name, const std::string& usage, Command command);
  void AddStateSection(const std::string& name, StateSection section);

  int Run(std::istream& in, std::ostream& out, const std::string& scriptName);
  // The state that `print` writes; `path` limits "nodes" to a subtree.
  nlohmann::json State(const std::string& path, bool advanceLog);
  std::string Usage() const;

  static std::vector<std::string> SplitArguments(const std::string& line, std::string& error);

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
