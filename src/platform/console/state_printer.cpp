#include "platform/console/state_printer.h"

#include "platform/core/node.h"
#include "platform/core/world.h"

namespace pondra {

using nlohmann::json;

namespace {
float Round2(float v) { return std::round(v * 100.0f) / 100.0f; }

void Collect(const Node& node, json& out) {
  std::string key = node.Path();
  // Nodes with the same path must not overwrite each other: the first keeps the plain key, the
  // next get #2, #3 and so on, in the order of the walk.
  if (out.contains(key)) {
    int n = 2;
    while (out.contains(key + "#" + std::to_string(n))) ++n;
    key += "#" + std::to_string(n);
  }
  out[key] = NodeState(node);
  for (auto& child : node.Children())
    if (!child->IsDestroyed()) Collect(*child, out);
}
}  // namespace

json NodeState(const Node& node) {
  json s;
  s["name"] = node.Name();
  s["active"] = node.ActiveInHierarchy();
  s["position"] = {Round2(node.anchoredPosition.x), Round2(node.anchoredPosition.y)};
  s["rotation"] = Round2(node.rotationZ);
  s["scale"] = {Round2(node.localScale.x), Round2(node.localScale.y)};
  if (!node.Tag().empty()) s["tag"] = node.Tag();
  if (node.text) s["text"] = node.text->text;
  // A node with both components shows the input field's text, as this line runs last.
  if (node.inputField) s["text"] = node.inputField->text;
  if (node.image) {
    s["picture"] = node.image->picture;
    if (node.image->fillAmount < 1.0f) s["fill"] = Round2(node.image->fillAmount);
  }
  if (node.button) s["interactable"] = node.button->interactable;
  if (node.tapArea) s["tappable"] = node.tapArea->enabled;
  s["layer"] = node.drawLayer ? json(*node.drawLayer) : json(nullptr);
  return s;
}

json NodesUnder(const Node& root) {
  json out = json::object();
  Collect(root, out);
  return out;
}

json AllNodes(const World& world) {
  json out = json::object();
  for (auto* root : {&world.SceneRoot(), &world.PersistentRoot()})
    for (auto& child : root->Children())
      if (!child->IsDestroyed()) Collect(*child, out);
  return out;
}

json StoreState(const World& world) {
  json out = json::object();
  auto& store = const_cast<World&>(world).Store();
  for (auto& [key, value] : store.All()) std::visit([&, &name = key](auto& v) { out[name] = v; }, value);
  // Login tokens are secrets: a script sees that one is kept, never its text.
  for (auto& [key, value] : out.items())
    if (key == "AccountToken" || key.rfind("GuestToken", 0) == 0) value = "<kept>";  // the guest's, one per server
  return out;
}

const json* Lookup(const json& state, const std::string& dottedKey) {
  const json* current = &state;
  std::size_t start = 0;
  // With <= a trailing dot still looks up an empty last part, so "log." does not quietly return
  // log itself.
  while (start <= dottedKey.size()) {
    std::size_t dot = dottedKey.find('.', start);
    std::string part = dottedKey.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (current->is_object()) {
      auto it = current->find(part);
      if (it == current->end()) return nullptr;
      current = &*it;
    } else if (current->is_array()) {
      // stoul would accept 2x or -1 and throws on plain letters, so only digits get that far.
      if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos) return nullptr;
      std::size_t index = std::stoul(part);
      if (index >= current->size()) return nullptr;
      current = &(*current)[index];
    } else {
      return nullptr;
    }
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return current;
}

}  // namespace pondra
