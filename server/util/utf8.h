#pragma once
// The server's text checks are the wire format's own.
#include "wire/utf8.h"

namespace pondra::server {

using wire::Utf8Length;

}  // namespace pondra::server
