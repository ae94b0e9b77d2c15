#include "config/config_file.h"

#include <map>
#include <memory>
#include <sstream>

namespace pondra::server {
namespace {

constexpr const char* kPrintConfigFlag = "--print-config";

std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") + 1 - first);
}

// A setting the file may hold: a long flag that is not --help, --config or --print-config.
bool IsSetting(const CLI::Option& option) {
  return option.get_configurable() && !option.get_lnames().empty() && option.get_lnames().front() != "help";
}

// Reads the file while CLI11 parses: after the command line, before any option's callback, so
// the command line wins, a value from the file is checked and converted as the flag's own, and
// "--node-id needs --redis" holds across the two.
class ConfigFileReader : public CLI::Config {
 public:
  explicit ConfigFileReader(CLI::App& app) : app_(app) {}

  std::string to_config(const CLI::App* app, bool, bool, std::string) const override { return DefaultConfigText(*app); }

  std::vector<CLI::ConfigItem> from_config(std::istream& input) const override {
    const std::string file = app_.get_config_ptr()->as<std::string>();
    std::map<std::string, int> seen;  // key -> its line
    std::string line;
    for (int number = 1; std::getline(input, line); ++number) {
      const std::string where = file + " line " + std::to_string(number) + ": ";
      const std::string text = Trim(line);
      if (text.empty() || text.front() == '#') continue;
      const std::size_t equals = text.find('=');
      if (equals == std::string::npos) throw CLI::ConfigError(where + "not a KEY = VALUE line: " + text);
      const std::string key = Trim(text.substr(0, equals));
      const std::string value = Trim(text.substr(equals + 1));
      CLI::Option* option = key.empty() || key.front() == '-' ? nullptr : app_.get_option_no_throw("--" + key);
      if (option == nullptr || !IsSetting(*option))
        throw CLI::ExtrasError(where + "unknown key '" + key + "'", CLI::ExitCodes::ExtrasError);
      if (const auto [it, fresh] = seen.emplace(key, number); !fresh)
        throw CLI::ConfigError(where + key + " is set twice (first on line " + std::to_string(it->second) + ")");
      if (!option->empty()) continue;  // given on the command line
      try {
        option->add_result(value);
        option->run_callback();
      } catch (const CLI::ConversionError&) {
        throw CLI::ConversionError(where + key + ": '" + value + "' is not a value of this setting");
      } catch (const CLI::ValidationError& e) {
        std::string reason = e.what();  // "--KEY: why"
        if (const std::string flag = "--" + key + ": "; reason.rfind(flag, 0) == 0) reason.erase(0, flag.size());
        throw CLI::ValidationError(where + key + ": " + reason);
      }
    }
    return {};  // applied above
  }

 private:
  CLI::App& app_;
};

// `text` as comment lines of at most about 96 characters.
void WriteComment(std::ostream& out, const std::string& text) {
  std::istringstream words(text);
  std::string word, line;
  while (words >> word) {
    if (!line.empty() && line.size() + 1 + word.size() > 94) {
      out << "# " << line << '\n';
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) out << "# " << line << '\n';
}

}  // namespace

void AddConfigFileOptions(CLI::App& app) {
  app.set_config("--config", "",
                 "read settings from FILE: KEY = VALUE lines, KEY a flag's name without \"--\"; the command line wins");
  app.config_formatter(std::make_shared<ConfigFileReader>(app));
  static const std::string kPrintConfigHelp =
      "print a configuration file of every setting with its default commented out, and exit";
  app.add_flag(kPrintConfigFlag, kPrintConfigHelp)->configurable(false);
}

std::string RequestedDefaultConfig(const CLI::App& app) {
  const CLI::Option* print = app.get_option_no_throw(kPrintConfigFlag);
  return print != nullptr && print->count() > 0 ? DefaultConfigText(app) : std::string();
}

std::string DefaultConfigText(const CLI::App& app) {
  std::ostringstream out;
  WriteComment(out,
               "pondra-server's settings, read with --config FILE. One KEY = VALUE a line; every key is a "
               "command-line flag without its \"--\", in the same unit, and a flag given on the command line "
               "wins over the file. Lines starting with # are comments. An unknown key or a bad value stops "
               "the server at start, naming the line. Every setting below shows its default: remove the # "
               "to change it. Relative paths are taken from the server's working directory (/var/lib/pondra "
               "for the packaged service).");
  for (const CLI::Option* option : app.get_options()) {
    if (!IsSetting(*option)) continue;
    const bool flag = option->get_expected_max() == 0;
    const std::string value = flag ? "false" : option->get_default_str();
    out << '\n';
    WriteComment(out, option->get_description());
    out << '#' << option->get_lnames().front() << " =" << (value.empty() ? "" : " " + value) << '\n';
  }
  return out.str();
}

}  // namespace pondra::server
