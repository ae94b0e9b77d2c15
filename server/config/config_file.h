#pragma once
// pondra-server's configuration file: one `KEY = VALUE` a line, every key the name of a flag
// without its "--", in the flag's own unit. Built on the command line's option table, so every
// flag is a key and nothing else is; the command line wins over the file.
#include <CLI/CLI.hpp>
#include <string>

namespace pondra::server {

// Adds `--config FILE` and `--print-config` to `app`. Call once, before parsing; flags added
// later are keys all the same, since the file is read while the command line is parsed.
void AddConfigFileOptions(CLI::App& app);

// After a successful parse: the text `--print-config` asked for (a file with every setting,
// its default commented out, from the same table), or empty when it was not given.
std::string RequestedDefaultConfig(const CLI::App& app);

// The file above with every key's default: each setting's description, then `#KEY = DEFAULT`.
std::string DefaultConfigText(const CLI::App& app);

}  // namespace pondra::server
