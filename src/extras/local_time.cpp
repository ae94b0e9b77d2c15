/*
 * Turns a calendar date and time into seconds by counting days in years that start in March, which
 * puts the leap day last.
 */
#include "extras/local_time.h"

namespace pondra {

namespace {
// Days from 1970-01-01 to year/month/day of the proleptic Gregorian calendar.
long long DaysFromCivil(long long y, long long m, long long d) {
  y += (m - 1) / 12;
  m = (m - 1) % 12 + 1;
  // The remainder keeps its sign, so month 0 arrives here as 0 and becomes December of the year
  // before.
  if (m <= 0) {
    m += 12;
    --y;
  }
  y -= m <= 2;
  long long era = (y >= 0 ? y : y - 399) / 400;
  long long yoe = y - era * 400;
  long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}
}  // namespace

long long CalendarSeconds(const LocalDateTime& t) {
  return DaysFromCivil(t.year, t.month, t.day) * 86400LL + t.hour * 3600LL + t.minute * 60LL + t.second;
}

}  // namespace pondra
