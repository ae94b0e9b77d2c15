#pragma once

namespace pondra {
class ScriptConsole;
// Online play's console: `phone N` (which phone of a --phones table the next commands act on),
// `online play [SECONDS]` (every phone plays its own seat to the result), `until KEY VALUE
// [SECONDS]`, and the state section `room`.
void AddOnlineConsoleCommands(ScriptConsole& console);

class ScriptDriver;
class World;
// One step of a person playing the own seat of the online match in `world`: presses the own die
// when it can be pressed, or taps the first movable token when a choice waits (through
// `driver`, so one frame runs). False when there is nothing to do now.
bool PlayOwnOnlineSeat(ScriptDriver& driver, World& world);
}  // namespace pondra
