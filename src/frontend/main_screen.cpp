#include "frontend/main_screen.h"

namespace pondra {

void MainScreen::Awake() { RegisterAsInstance(); }

}  // namespace pondra
