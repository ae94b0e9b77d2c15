#include "platform/core/bounded_json.h"

#include <string>

namespace pondra {

JsonTooDeep::JsonTooDeep(int maxDepth, int atLine)
    : std::runtime_error("nested deeper than " + std::to_string(maxDepth) + " levels"), line(atLine) {}

namespace {
// Counts nesting outside strings. Up to the first syntax error the text is a valid prefix, so
// this sees the same depth as the parser; past it the parser refuses the text anyway.
void CheckNesting(std::string_view text, int maxDepth) {
  int depth = 0;
  int line = 1;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n') ++line;
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) throw JsonTooDeep(maxDepth, line);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
}
}  // namespace

nlohmann::json ParseBoundedJson(std::string_view text, int maxDepth) {
  CheckNesting(text, maxDepth);
  return nlohmann::json::parse(text);
}

}  // namespace pondra
