#include "platform/console/script_console.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <istream>
#include <ostream>

#include "platform/console/recording_backend.h"
#include "platform/console/state_printer.h"
#include "platform/core/bounded_json.h"
#include "platform/core/world.h"

namespace pondra {

using nlohmann::json;

namespace {
bool ParseDouble(const std::string& s, double& out) {
#if defined(__cpp_lib_to_chars)
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && ptr == s.data() + s.size();
#else
  // The browser toolchain's library reads no floating point with from_chars; strtod reads the
  // same numbers once the forms from_chars refuses (leading space or '+') are refused here.
  if (s.empty() || std::isspace(static_cast<unsigned char>(s[0])) || s[0] == '+') return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtod(s.c_str(), &end);
  return errno == 0 && end == s.c_str() + s.size();
#endif
}
bool ParseInt(const std::string& s, int& out) {
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && ptr == s.data() + s.size();
}
// One line of JSON; text that is not valid UTF-8 is printed with U+FFFD, never an exception.
std::string Printed(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }
std::string Trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}
// The text after the first `n` arguments of a line (quotes removed when it is one quoted word,
// unless `unquote` is false).
std::string RestAfter(const std::string& line, std::size_t n, bool unquote = true) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < n; ++i) {
    pos = line.find_first_not_of(" \t", pos);
    if (pos == std::string::npos) return "";
    if (line[pos] == '"') {
      pos = line.find('"', pos + 1);
      pos = pos == std::string::npos ? line.size() : pos + 1;
    } else {
      pos = line.find_first_of(" \t", pos);
      if (pos == std::string::npos) return "";
    }
  }
  std::string rest = Trim(line.substr(pos));
  if (unquote && rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') rest = rest.substr(1, rest.size() - 2);
  return rest;
}
}  // namespace

ScriptConsole::ScriptConsole(ScriptDriver& driver, RecordingBackend* recorder) : driver_(driver), recorder_(recorder) {
  AddBuiltins();
  sections_.emplace_back("stack", [](World&) { return json::array(); });
}

void ScriptConsole::AddCommand(const std::string& name, const std::string& usage, Command command) {
  // A name already there is replaced, built-in ones included. Run handles print and expect before
  // it looks here, so commands added under those two names are not called.
  commands_[name] = {usage, std::move(command)};
}

void ScriptConsole::AddStateSection(const std::string& name, StateSection section) {
  // A known name keeps its place and gets the new function. State writes nodes, log and store
  // after the sections, so a section with one of those names is overwritten.
  for (auto& [n, s] : sections_)
    if (n == name) {
      s = std::move(section);
      return;
    }
  sections_.emplace_back(name, std::move(section));
}

std::vector<std::string> ScriptConsole::SplitArguments(const std::string& line, std::string& error,
                                                       std::vector<std::string>* written) {
  std::vector<std::string> args;
  if (written) written->clear();
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= line.size()) break;
    std::string arg;
    const std::size_t start = i;
    if (line[i] == '"') {
      std::size_t close = line.find('"', i + 1);
      if (close == std::string::npos) {
        error = "unterminated quote";
        return {};
      }
      arg = line.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') arg += line[i++];
    }
    args.push_back(arg);
    if (written) written->push_back(line.substr(start, i - start));
  }
  return args;
}

json ScriptConsole::ParseValue(const std::string& text) {
  try {
    return ParseBoundedJson(text);
  } catch (const json::exception&) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
    return text;  // a bare word is a string
  }
}

bool ScriptConsole::SameValue(const json* got, const json& want) {
  return got &&
         (*got == want || (got->is_number() && want.is_number() && std::abs(got->get<double>() - want.get<double>()) < 1e-6));
}

json ScriptConsole::LogSinceLastPrint(bool advance) {
  json log = {{"sounds", json::array()},
              {"toasts", json::array()},
              {"vibrations", 0},
              {"opened", json::array()},
              {"shares", json::array()}};
  if (!recorder_) return log;
  for (std::size_t i = soundsSeen_; i < recorder_->sounds.size(); ++i) log["sounds"].push_back(recorder_->sounds[i].clip);
  for (std::size_t i = toastsSeen_; i < recorder_->toasts.size(); ++i) log["toasts"].push_back(recorder_->toasts[i]);
  for (std::size_t i = urlsSeen_; i < recorder_->openedUrls.size(); ++i) log["opened"].push_back(recorder_->openedUrls[i]);
  for (std::size_t i = sharesSeen_; i < recorder_->shares.size(); ++i) {
    auto& s = recorder_->shares[i];
    log["shares"].push_back(
        {{"action", s.action}, {"type", s.type}, {"subject", s.subject}, {"text", s.text}, {"image", s.imagePath}});
  }
  log["vibrations"] = recorder_->vibrations - vibrationsSeen_;
  if (advance) {
    soundsSeen_ = recorder_->sounds.size();
    toastsSeen_ = recorder_->toasts.size();
    urlsSeen_ = recorder_->openedUrls.size();
    sharesSeen_ = recorder_->shares.size();
    vibrationsSeen_ = recorder_->vibrations;
  }
  return log;
}

json ScriptConsole::State(const std::string& path, bool advanceLog) {
  World& world = driver_.GetWorld();
  World::Scope scope(world);
  json state;
  state["frame"] = world.FrameCount();
  state["time"] = std::round(world.Time() * 1000.0) / 1000.0;
  state["scene"] = world.Scenes().ActiveSceneName();
  for (auto& [name, section] : sections_) {
    // A section that throws leaves its message under its own name, and the other parts of the
    // state are still filled in.
    try {
      state[name] = section(world);
    } catch (const std::exception& e) {
      state[name] = {{"error", e.what()}};
    }
  }
  if (path.empty()) {
    state["nodes"] = AllNodes(world);
  } else if (Node* node = world.Find(path)) {
    state["nodes"] = NodesUnder(*node);
  } else {
    state["nodes"] = json::object();
  }
  state["log"] = LogSinceLastPrint(advanceLog);
  state["store"] = StoreState(world);
  return state;
}

void ScriptConsole::AddBuiltins() {
  auto wantArgs = [](const std::vector<std::string>& args, std::size_t min, std::size_t max, std::string& error) {
    if (args.size() < min || args.size() > max) {
      error =
          "expects " + (min == max ? std::to_string(min) : std::to_string(min) + " to " + std::to_string(max)) + " argument(s)";
      return false;
    }
    return true;
  };
  AddCommand("scene", "scene NAME|INDEX  load a scene and wait until it is shown",
             [=](Context& c, auto& args, auto&, std::string& error) {
               if (!wantArgs(args, 1, 1, error)) return false;
               int index = 0;
               std::shared_ptr<SceneLoad> load;
               {
                 World::Scope scope(c.world);
                 load =
                     ParseInt(args[0], index) ? c.world.Scenes().LoadSceneAsync(index) : c.world.Scenes().LoadSceneAsync(args[0]);
               }
               if (!load) {
                 error = "no scene '" + args[0] + "'";
                 return false;
               }
               for (int i = 0; i < 600 && !load->isDone; ++i) c.driver.RunFrames(1);
               return true;
             });
  AddCommand("open", "open TEMPLATE [NAME]  create a window from a template under the scene root",
             [=](Context& c, auto& args, auto&, std::string& error) {
               if (!wantArgs(args, 1, 2, error)) return false;
               World::Scope scope(c.world);
               if (!c.world.Instantiate(args[0], nullptr, args.size() > 1 ? args[1] : "")) {
                 error = "template '" + args[0] + "' could not be created";
                 return false;
               }
               return true;
             });
  AddCommand("press", "press PATH  click the button at a node path", [=](Context& c, auto& args, auto&, std::string& error) {
    if (!wantArgs(args, 1, 1, error)) return false;
    if (!c.driver.Press(args[0])) {
      error = c.driver.LastError();
      return false;
    }
    return true;
  });
  AddCommand("type", "type PATH TEXT  set the text of an input field",
             [=](Context& c, auto& args, auto& rest, std::string& error) {
               if (args.size() < 1) return wantArgs(args, 2, 2, error);
               if (!c.driver.Type(args[0], rest)) {
                 error = c.driver.LastError();
                 return false;
               }
               return true;
             });
  AddCommand("tapat", "tapat X Y  pointer-down at a canvas point", [=](Context& c, auto& args, auto&, std::string& error) {
    double x, y;
    if (!wantArgs(args, 2, 2, error)) return false;
    if (!ParseDouble(args[0], x) || !ParseDouble(args[1], y)) {
      error = "X and Y must be numbers";
      return false;
    }
    if (!c.driver.TapAt(static_cast<float>(x), static_cast<float>(y))) {
      error = c.driver.LastError();
      return false;
    }
    return true;
  });
  AddCommand("back", "back  press the back key", [=](Context& c, auto& args, auto&, std::string& error) {
    if (!wantArgs(args, 0, 0, error)) return false;
    c.driver.Back();
    return true;
  });
  AddCommand("wait", "wait SECONDS  let game time pass", [=](Context& c, auto& args, auto&, std::string& error) {
    double s;
    if (!wantArgs(args, 1, 1, error)) return false;
    if (!ParseDouble(args[0], s) || s < 0 || s > 86400) {
      error = "SECONDS must be a number from 0 to 86400";
      return false;
    }
    c.driver.RunSeconds(s);
    return true;
  });
  AddCommand("frames", "frames N  run N frames", [=](Context& c, auto& args, auto&, std::string& error) {
    int n;
    if (!wantArgs(args, 1, 1, error)) return false;
    if (!ParseInt(args[0], n) || n < 0 || n > 1000000) {
      error = "N must be a whole number from 0 to 1000000";
      return false;
    }
    c.driver.RunFrames(n);
    return true;
  });
  AddCommand("dice", "dice V...  queue die values (1 to 6) for the next rolls",
             [=](Context& c, auto& args, auto&, std::string& error) {
               if (args.empty()) return wantArgs(args, 1, 1, error);
               std::vector<int> values;
               for (auto& a : args) {
                 int v;
                 if (!ParseInt(a, v) || v < 1 || v > 6) {
                   error = "die value '" + a + "' is not 1 to 6";
                   return false;
                 }
                 values.push_back(v);
               }
               for (int v : values) c.world.Random().QueueInt(v);
               return true;
             });
  AddCommand("random", "random F...  queue float draws (0 to 1)", [=](Context& c, auto& args, auto&, std::string& error) {
    if (args.empty()) return wantArgs(args, 1, 1, error);
    std::vector<float> values;
    for (auto& a : args) {
      double v;
      if (!ParseDouble(a, v) || v < 0 || v > 1) {
        error = "float '" + a + "' is not between 0 and 1";
        return false;
      }
      values.push_back(static_cast<float>(v));
    }
    for (float v : values) c.world.Random().QueueFloat(v);
    return true;
  });
  AddCommand("screenshot", "screenshot FILE  write the frame just drawn as a PNG",
             [=](Context& c, auto& args, auto&, std::string& error) {
               if (!wantArgs(args, 1, 1, error)) return false;
               std::string message;
               if (!c.driver.Screenshot(args[0], message)) c.out << message << "\n";
               return true;
             });
}

std::string ScriptConsole::Usage() const {
  std::string text = "commands:\n";
  for (auto& [name, entry] : commands_) text += "  " + entry.usage + "\n";
  // These two are written out by hand because Run handles them itself and they have no entry in
  // commands_.
  text += "  print [PATH]  one JSON line of state\n  expect KEY VALUE  stop with status 1 unless the state's KEY equals VALUE\n";
  return text;
}

int ScriptConsole::Run(std::istream& in, std::ostream& out, const std::string& scriptName) {
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    std::string where = scriptName + ":" + std::to_string(lineNumber);
    std::string code = line;
    if (auto hash = code.find('#'); hash != std::string::npos) {
      // A '#' inside quotes is text, not a comment.
      bool quoted = false;
      for (std::size_t i = 0; i < code.size(); ++i) {
        if (code[i] == '"') quoted = !quoted;
        if (code[i] == '#' && !quoted) {
          code.resize(i);
          break;
        }
      }
    }
    std::string error;
    std::vector<std::string> written;
    auto args = SplitArguments(code, error, &written);
    if (!error.empty()) {
      out << where << ": " << error << "\n";
      return 2;
    }
    if (args.empty()) continue;
    std::string name = args.front();
    args.erase(args.begin());
    written.erase(written.begin());
    if (name == "print") {
      if (args.size() > 1) {
        out << where << ": print takes at most one PATH\n";
        return 2;
      }
      out << Printed(State(args.empty() ? "" : args[0], true)) << "\n";
      continue;
    }
    if (name == "expect") {
      if (args.size() < 2) {
        out << where << ": expect needs KEY and VALUE\n";
        return 2;
      }
      json want;
      try {
        want = ParseValue(RestAfter(code, 2, false));
      } catch (const JsonTooDeep& e) {
        out << where << ": expect " << args[0] << ": the value is " << e.what() << "\n";
        return 2;
      }
      json state = State("", false);
      const json* got = Lookup(state, args[0]);
      if (!SameValue(got, want)) {
        out << where << ": expect " << args[0] << ": got " << (got ? Printed(*got) : std::string("nothing")) << ", want "
            << Printed(want) << "\n";
        return 1;
      }
      continue;
    }
    auto it = commands_.find(name);
    if (it == commands_.end()) {
      out << where << ": unknown command '" << name << "'\n" << Usage();
      return 2;
    }
    // The world is the driver's now: `phone N` may have selected another one.
    Context context{driver_, driver_.GetWorld(), out, written};
    std::string rest = RestAfter(code, 2);
    bool ok = false;
    try {
      ok = it->second.command(context, args, rest, error);
    } catch (const std::exception& e) {
      error = e.what();
    }
    if (!ok) {
      out << where << ": " << name << ": " << (error.empty() ? "bad argument" : error) << "\n";
      return 2;
    }
  }
  return 0;
}

}  // namespace pondra
