#pragma once

#include <cstdint>
#include <string>

#include "app/app_options.h"

namespace pondra {

class RecordingBackend;
class ScriptConsole;
class ScriptDriver;
class World;

// Makes every game component known to the templates; once per process.
void RegisterGameComponents();
// The seed of this run's random source: `--seed` when given, else drawn from the system's
// entropy, so each start rolls different dice. Logged, so that a reported match can be replayed.
std::uint64_t SeedForThisRun(const AppOptions& options);
// Registers the two scenes and opens the first one, exactly as the game starts on a device.
void BootGame(World& world, const AppOptions& options);
// The game's own console commands and state sections, on top of the engine's.
void AddGameConsoleCommands(ScriptConsole& console);

// Runs a console script ("-": standard input) over `driver` with the game's commands; returns the
// console's exit status (2 when the file cannot be read).
int RunGameScript(ScriptDriver& driver, RecordingBackend* recorder, const std::string& script);

// The exit status of a run that ended with the game status `status` (0 for a normal end): the
// settings get a last save, and when they cannot be written the loss is logged and a normal end
// becomes kExitSettingsUnsaved.
inline constexpr int kExitSettingsUnsaved = 3;
int FinishRun(World& world, int status);
// Plays the match log `file` again over `driver` (the console's `replay`), then, in a window,
// lets the final board stand for `holdSeconds`; the console's exit status.
int RunReplay(ScriptDriver& driver, RecordingBackend* recorder, const std::string& file, double holdSeconds);

// Runs the game without a window (virtual time; with a script, as fast as it can).
int RunHeadless(const AppOptions& options);
// Runs the game in a window (the SDL backend).
int RunWindowed(const AppOptions& options);

}  // namespace pondra
