#include <iostream>

#include "app/application.h"

namespace pondra {

// Used only when the build has no window backend.
int RunWindowed(const AppOptions&) {
  std::cerr << "pondra-ludo: this build has no window; run with --headless\n";
  return 1;
}

}  // namespace pondra
