// An unnamed temporary file: room on disk for what a run would otherwise
// hold in memory until its end.
#pragma once

// Opens an unnamed file in the temporary folder ($TMPDIR, else /tmp)
// (O_TMPFILE), read and written with pread and pwrite, gone when it is
// closed or the process ends however it ends; -1 when none can be made.
int OpenUnnamedTempFile();
