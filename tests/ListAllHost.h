// A search host for tests that list a source directly: never stops, takes
// every subfolder, shows no progress.
#pragma once

#include "platform/Source.h"

class CListAll : public ISearchHost {
 public:
  Signal Poll() override { return Signal::None; }
  bool AskSubfolders() override { return true; }
  void FolderDone() override {}
};
