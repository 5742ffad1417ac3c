// The process's standard descriptors, as a command-line program and a
// library that prints on its own need them.
#pragma once

// Points standard error at /dev/null while it lives (when `quiet`). A
// library that prints its own error lines and has no switch to stop them is
// kept quiet this way; the caller reports the reason itself. Standard error
// belongs to the whole process, so only a quiet caller, which writes nothing
// there itself meanwhile, asks for this.
class CQuietStderr {
 public:
  explicit CQuietStderr(bool quiet);
  ~CQuietStderr();
  CQuietStderr(const CQuietStderr&) = delete;
  CQuietStderr& operator=(const CQuietStderr&) = delete;

 private:
  int m_saved = -1;
};

// A closed standard descriptor would be handed to the next file opened, and
// a program's output would go into that file. Each closed one of 0, 1 and 2
// is held by /dev/null instead: standard output read-only, so that writing
// to it still fails (EBADF) as it would on the closed descriptor.
void HoldClosedStandardDescriptors();
