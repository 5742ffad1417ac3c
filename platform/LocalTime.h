// The local time zone, read once for the whole run.
#pragma once

// When TZ is not set, the C library looks at /etc/localtime again on every
// conversion that asks for the zone afresh (mktime: libarchive makes one or
// more for every zip entry's time, under a lock every thread shares). Naming
// that same file in TZ, which is what an unset TZ means, lets it be read
// once. Leaves a TZ that is set as it is. Call at the start of main, before
// any thread.
void ReadLocalTimeZoneOnce();
