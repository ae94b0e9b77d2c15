#include "http/response_bytes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

#include "http/header_text.h"

namespace pondra::server {
namespace {

using Field = std::pair<std::string_view, std::string_view>;

}  // namespace

bool AppendResponseBytes(std::string& out, const HttpResponse& answer, std::string_view reason, unsigned version, bool keep_alive,
                         bool head_only) {
  if (answer.stream || answer.status < 100 || answer.status > 999) return false;
  const bool bodiless = answer.status < 200 || answer.status == 204 || answer.status == 304;
  if (bodiless && !answer.body.empty()) return false;

  // At most three fixed fields and the answer's own: no allocation for the usual answer.
  std::array<Field, 8> fixed_room;
  std::vector<Field> spill;
  std::size_t count = 0;
  const std::size_t capacity = 3 + answer.headers.size();
  Field* fields = fixed_room.data();
  if (capacity > fixed_room.size()) {
    spill.resize(capacity);
    fields = spill.data();
  }
  auto set = [&](std::string_view name, std::string_view value) {
    count = static_cast<std::size_t>(
        std::remove_if(fields, fields + count, [&](const Field& f) { return SameIgnoringCase(f.first, name); }) - fields);
    fields[count++] = {name, TrimSpace(value)};
  };
  set("Server", "pondra-server");
  set("Content-Type", answer.content_type);
  set("Cache-Control", "no-store");
  for (const auto& [name, value] : answer.headers) {
    if (SameIgnoringCase(name, "Connection") || SameIgnoringCase(name, "Content-Length") ||
        SameIgnoringCase(name, "Transfer-Encoding")) {
      return false;
    }
    set(name, value);
  }

  char status_line[13] = {'H',
                          'T',
                          'T',
                          'P',
                          '/',
                          static_cast<char>('0' + version / 10),
                          '.',
                          static_cast<char>('0' + version % 10),
                          ' ',
                          static_cast<char>('0' + answer.status / 100),
                          static_cast<char>('0' + answer.status / 10 % 10),
                          static_cast<char>('0' + answer.status % 10),
                          ' '};
  out.append(status_line, sizeof status_line);
  out.append(reason);
  out.append("\r\n");
  for (std::size_t i = 0; i < count; ++i) {
    out.append(fields[i].first);
    out.append(": ");
    out.append(fields[i].second);
    out.append("\r\n");
  }
  // HTTP/1.1 keeps the connection unless told; HTTP/1.0 closes it unless told.
  if (version >= 11 && !keep_alive) out.append("Connection: close\r\n");
  if (version < 11 && keep_alive) out.append("Connection: keep-alive\r\n");
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, answer.body.size()).ptr;
  out.append("Content-Length: ");
  out.append(digits, static_cast<std::size_t>(end - digits));
  out.append("\r\n\r\n");
  if (!head_only) out.append(answer.body);
  return true;
}

}  // namespace pondra::server
