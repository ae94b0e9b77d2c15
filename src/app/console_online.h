#pragma once

namespace pondra {
class ScriptConsole;
// Online play's console: `phone N` (which phone of a --phones table the next commands act on),
// `online play [SECONDS]` (every phone plays its own seat to the result), `until KEY VALUE
// [SECONDS]`, and the state section `room`.
void AddOnlineConsoleCommands(ScriptConsole& console);
}  // namespace pondra
