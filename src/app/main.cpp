#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>

#include "app/application.h"

int main(int argc, char** argv) {
  pondra::AppOptions options;
  CLI::App cli{"Pondra Ludo: race your four tokens home"};
  cli.set_version_flag("--version", std::string("pondra-ludo 1.6"));
  cli.add_option("--server", options.serverUrl,
                 "room server for online play: ws://HOST:PORT or HOST[:PORT] of a pondra-server, or off (default: the game's own "
                 "server on 127.0.0.1:7350, or the one already listening there)");
  cli.add_option("--server-port", options.embeddedPort,
                 "port of the game's own server when --server is not given (0: any free port)");
  cli.add_option("--phones", options.phones,
                 "with --headless: run that many phones in this process against one room server (console: phone N)")
      ->check(CLI::Range(0, 8));
  cli.add_option("--data-dir", options.dataDir, "folder for settings, logs and pictures (default: XDG data folder)");
  cli.add_flag("--headless", options.headless, "run without a window, in virtual time");
  cli.add_option("--script", options.script, "play a console script (FILE, or - for standard input)");
  std::uint64_t seed = 0;
  auto* seedOption =
      cli.add_option("--seed", seed, "seed of the random source (default: drawn anew at each start and written to the log)");
  cli.add_option("--replay", options.replay,
                 "play a saved match log again (headless or in the window) and check its final board");
  cli.add_flag("--fast", options.fast, "with --script in the window: draw frames as fast as possible");
  std::string windowSize;
  cli.add_option("--window", windowSize, "the window's size, WIDTHxHEIGHT (default: phone-shaped, as tall as the screen allows)")
      ->check([](const std::string& v) {
        int w = 0, h = 0;
        char x = 0;
        return std::sscanf(v.c_str(), "%d%c%d", &w, &x, &h) == 3 && x == 'x' && w >= 180 && h >= 180
                   ? std::string()
                   : std::string("expected WIDTHxHEIGHT, each at least 180");
      });
  CLI11_PARSE(cli, argc, argv);
  if (!windowSize.empty()) std::sscanf(windowSize.c_str(), "%dx%d", &options.windowWidth, &options.windowHeight);
  if (*seedOption) options.seed = seed;
  try {
    return options.headless ? pondra::RunHeadless(options) : pondra::RunWindowed(options);
  } catch (const std::exception& e) {
    std::cerr << "pondra-ludo: " << e.what() << "\n";
    return 1;
  }
}
