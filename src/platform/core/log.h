#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace pondra {

enum class LogLevel { Info, Warning, Error };

// Developer log lines: to stderr, to the log file of the data folder, and to the sink of the world
// being ticked (tests read that). Never shown to the player.
void LogInfo(const std::string& line);
void LogWarning(const std::string& line);
void LogError(const std::string& line);
void LogLine(LogLevel level, const std::string& line);

// Opens "<folder>/pondra-ludo.log" as an extra target; safe to call more than once.
void OpenLogFile(const std::filesystem::path& folder);
// Lowest level written to stderr (tests keep stderr quiet with Warning).
void SetStderrLevel(LogLevel level);

using LogSink = std::function<void(LogLevel, const std::string&)>;

}  // namespace pondra
