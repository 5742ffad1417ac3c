// Replacing a file whole or not at all.
//
// The new content goes into a temporary file beside the target, which is
// flushed to disk and only then renamed over the target: a reader sees the
// old file or the new one, never a part of either, and a crash cannot leave
// an empty file in the target's place. A symbolic link stays a link: the file
// the chain of links ends at is replaced. The temporary file is removed again
// unless the rename was made.
//
// The steps are separate calls, so that a caller can stop between any two
// (a cancel is looked at right before the rename).
#pragma once

#include <sys/types.h>

#include <string>

class CAtomicFile {
 public:
  CAtomicFile() = default;
  CAtomicFile(const CAtomicFile&) = delete;
  CAtomicFile& operator=(const CAtomicFile&) = delete;
  // Removes the temporary file unless Commit() renamed it.
  ~CAtomicFile() { Discard(); }

  // Chooses the file to replace: the one the chain of links from `path` ends
  // at. A relative link counts from the folder that holds it; a dangling link
  // ends at its target, which Commit() then creates. Fails with EISDIR when
  // that is a folder or `path` ends in "/", with ELOOP after 40 links, or
  // with the error of a link that cannot be read.
  bool SetTarget(const std::string& path);
  // Creates the temporary file beside the target, with the target's
  // permission bits, or those a new file gets (0666 less the umask). Its name
  // is short, so that a target name as long as the file system allows still
  // leaves room for it. The caller writes it by TemporaryPath().
  bool CreateTemporary();
  // Flushes the temporary file's data to disk.
  bool Sync();
  // Renames the temporary file over the target.
  bool Commit();
  // Removes the temporary file, if there is one and it was not renamed.
  void Discard();

  // True when the file system that holds the target has no free block left:
  // the likely cause of a write into the temporary file that went missing.
  bool FileSystemFull() const;

  const std::string& Target() const { return m_target; }
  // The folder that holds the target, and the temporary file.
  const std::string& Folder() const { return m_folder; }
  const std::string& TemporaryPath() const { return m_temporary; }
  // The errno value of the last step that failed.
  int Error() const { return m_error; }

 private:
  bool Fail(int error);

  std::string m_target;
  std::string m_folder;
  std::string m_temporary;  // empty while there is none
  mode_t m_mode = 0;        // of the temporary file
  int m_error = 0;
};
