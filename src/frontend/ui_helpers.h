#pragma once

#include <functional>
#include <string>

namespace pondra {

class Node;

// Sets a node's label text (giving it a text part when it has none); nothing for null.
void SetLabel(Node* node, const std::string& text);
// Adds `action` to the button at `path` below `root`; a missing button is logged.
void BindButton(Node* root, const std::string& path, std::function<void()> action);
// Binds one answer button of the dialog `window`: a dialog answers once, so only the first of its
// answers acts (a second tap, even one frame later while it is still closing, does nothing).
void BindAnswer(Node* window, const std::string& path, std::function<void()> action);
// What every close button does: the window stack's back behaviour.
void CloseTopWindow();

}  // namespace pondra
