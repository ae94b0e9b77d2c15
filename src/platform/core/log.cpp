/*
 * Sends developer log lines to a single spdlog logger shared by the whole process, and hands them
 * to the current world as well when there is one. The level shortcuts go through LogLine, while
 * OpenLogFile and SetStderrLevel change the logger's sink list, in which the stderr sink comes
 * first.
 */
#include "platform/core/log.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "platform/core/world.h"

namespace pondra {

namespace {
// Built on the first call, so code that logs during static initialisation still finds a ready
// logger.
std::shared_ptr<spdlog::logger>& Logger() {
  static std::shared_ptr<spdlog::logger> logger = [] {
    auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    auto l = std::make_shared<spdlog::logger>("pondra", sink);
    l->set_pattern("[%H:%M:%S.%e] [%^%l%$] %v");
    l->set_level(spdlog::level::info);
    return l;
  }();
  return logger;
}

spdlog::level::level_enum ToSpd(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return spdlog::level::info;
    case LogLevel::Warning: return spdlog::level::warn;
    case LogLevel::Error: return spdlog::level::err;
  }
  return spdlog::level::info;
}
}  // namespace

void LogLine(LogLevel level, const std::string& line) {
  World* world = World::CurrentOrNull();
  if (world) {
    // The world receives the bare line; the name prefix is added only for the spdlog sinks.
    world->RecordLog(level, line);
    Logger()->log(ToSpd(level), "[{}] {}", world->Name(), line);
  } else {
    Logger()->log(ToSpd(level), "{}", line);
  }
}

void LogInfo(const std::string& line) { LogLine(LogLevel::Info, line); }
void LogWarning(const std::string& line) { LogLine(LogLevel::Warning, line); }
void LogError(const std::string& line) { LogLine(LogLevel::Error, line); }

void OpenLogFile(const std::filesystem::path& folder) {
  static std::filesystem::path opened;
  // The folder is remembered only once its sink has been added: a repeated call adds no second
  // sink that would double the lines, and a failed open can be tried again.
  if (opened == folder) return;
  try {
    // The false means the file is appended to, not truncated.
    auto file = std::make_shared<spdlog::sinks::basic_file_sink_mt>((folder / "pondra-ludo.log").string(), false);
    file->set_level(spdlog::level::info);
    Logger()->sinks().push_back(file);
    opened = folder;
  } catch (const std::exception& e) {
    Logger()->warn("cannot open the log file in {}: {}", folder.string(), e.what());
  }
}

void SetStderrLevel(LogLevel level) {
  auto& sinks = Logger()->sinks();
  // File sinks are pushed to the back, so the front one is still stderr and the files keep their
  // own level.
  if (!sinks.empty()) sinks.front()->set_level(ToSpd(level));
}

}  // namespace pondra
