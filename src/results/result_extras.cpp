#include "results/result_extras.h"

#include "frontend/main_screen.h"
#include "frontend/ui_helpers.h"
#include "platform/core/node.h"
#include "platform/core/world.h"

namespace pondra {

void AddResultExtras(Node& window, bool online) {
  Node* content = window.Find("Content");
  Node* extras = World::Current().Instantiate("MainMenu/ResultExtras", content ? content : &window, "Extras");
  if (!extras) return;
  MainScreen* menu = MainScreen::instace();
  if (Node* again = extras->Find("PlayAgain")) again->SetActive(!online && menu && menu->CanPlayAgain());
  BindButton(extras, "PlayAgain", [] {
    if (MainScreen* m = MainScreen::instace()) m->PlayAgain();
  });
}

}  // namespace pondra
