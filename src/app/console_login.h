#pragma once

namespace pondra {
class ScriptConsole;
// The login's state section `login` (the login scene, the identity, the leaderboard's rows).
void AddLoginConsoleCommands(ScriptConsole& console);
}  // namespace pondra
