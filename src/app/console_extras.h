#pragma once

namespace pondra {
class ScriptConsole;
// The extras' commands (`localtime`, `sector`, `ads`, `sharepicture`) and their state section
// `extras` (daily bonus, lucky wheel, adverts, sharing).
void AddExtrasConsoleCommands(ScriptConsole& console);
}  // namespace pondra
