/*
 * Creates nameless scratch storage on disk, treating an empty TMPDIR as unset.
 */
#include "platform/TempFile.h"

#include <fcntl.h>

#include <cstdlib>

int OpenUnnamedTempFile() {
  const char* dir = std::getenv("TMPDIR");
  return open(dir != nullptr && *dir != '\0' ? dir : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}
