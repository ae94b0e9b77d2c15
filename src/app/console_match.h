#pragma once

namespace pondra {
class ScriptConsole;
// The match's console commands (`match MODE`, `roll`, `tap SEAT TOKEN`, `place SEAT TOKEN INDEX`)
// and its state section `match`.
void AddMatchConsoleCommands(ScriptConsole& console);
}  // namespace pondra
