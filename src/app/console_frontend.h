#pragma once

namespace pondra {
class ScriptConsole;
// The front end's state sections: `stack` (window names, bottom first), `menu` and `score`.
void AddFrontendConsoleCommands(ScriptConsole& console);
}  // namespace pondra
