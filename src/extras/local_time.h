#pragma once

#include "platform/core/platform_services.h"

namespace pondra {

// Seconds from 1970-01-01 00:00:00 to `t`, read as a plain calendar time (no time zone). Fields out
// of their usual range roll over (month 13 is January of the next year), so a damaged stored date
// still gives a number.
long long CalendarSeconds(const LocalDateTime& t);

}  // namespace pondra
