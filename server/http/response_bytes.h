#pragma once
// An answer laid out as HTTP/1.x bytes by hand (status line, headers, body in one buffer, one
// write), the same bytes, header order included, as the full HTTP library writes for it.
#include <string>
#include <string_view>

#include "http/http_types.h"

namespace pondra::server {

// Appends `answer` to `out`: Server, Content-Type, Cache-Control: no-store, the answer's own
// headers (one of the same name replaces the earlier one, at the end), Connection as
// `keep_alive` and `version` need it, Content-Length; then the body unless `head_only` (HEAD).
// `reason` is the status's phrase. False, with `out` unchanged, for the answers it leaves to
// the full library: streamed ones, bodies where none may be, and answers that set the framing
// headers themselves.
bool AppendResponseBytes(std::string& out, const HttpResponse& answer, std::string_view reason, unsigned version, bool keep_alive,
                         bool head_only);

}  // namespace pondra::server
