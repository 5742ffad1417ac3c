/*
 * Fills in an unset TZ before tzset loads the zone.
 */
#include "platform/LocalTime.h"

#include <stdlib.h>
#include <time.h>

void ReadLocalTimeZoneOnce() {
  if (getenv("TZ") == nullptr) setenv("TZ", ":/etc/localtime", 0);
  tzset();
}
