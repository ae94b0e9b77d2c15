#include <CLI/CLI.hpp>
#include <iostream>

#include "app/application.h"

int main(int argc, char** argv) {
  pondra::AppOptions options;
  CLI::App cli{"Pondra Ludo: race your four tokens home"};
  cli.set_version_flag("--version", std::string("pondra-ludo 1.6"));
  cli.add_option("--server", options.serverUrl, "room and record server for online play (kept for it: online play is not in this build yet)");
  cli.add_option("--data-dir", options.dataDir, "folder for settings, logs and pictures (default: XDG data folder)");
  cli.add_flag("--headless", options.headless, "run without a window, in virtual time");
  cli.add_option("--script", options.script, "play a console script (FILE, or - for standard input)");
  std::uint64_t seed = 0;
  auto* seedOption = cli.add_option("--seed", seed, "seed of the random source (default: drawn anew at each start and written to the log)");
  cli.add_option("--replay", options.replay, "play a saved match log again (headless or in the window) and check its final board");
  cli.add_flag("--fast", options.fast, "with --script in the window: draw frames as fast as possible");
  CLI11_PARSE(cli, argc, argv);
  if (*seedOption) options.seed = seed;
  try {
    return options.headless ? pondra::RunHeadless(options) : pondra::RunWindowed(options);
  } catch (const std::exception& e) {
    std::cerr << "pondra-ludo: " << e.what() << "\n";
    return 1;
  }
}
