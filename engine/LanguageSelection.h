// Which languages a job counts: a set of the registry's keys. The dialog
// makes one from its ticked boxes and velmora-cli from --lang; the pipeline
// hands it to the search, which takes only files of its languages. A value,
// so that nothing shared changes while a job runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/ExtInfo.h"

class CLanguageSelection {
 public:
  // No language.
  CLanguageSelection() = default;
  // The languages the registry ticks at start.
  static CLanguageSelection AtStart();

  // Ticks the language of `key`; false, changing nothing, when the registry
  // has no such key.
  bool Add(std::u16string_view key);
  bool Contains(const CExtInfo& language) const;
  bool Contains(std::u16string_view key) const;
  bool Empty() const;
  // The keys ticked, in the registry's order.
  std::vector<std::u16string> Keys() const;

  bool operator==(const CLanguageSelection&) const = default;

 private:
  std::vector<bool> m_ticked;  // by registry index; missing at the end: not ticked
};
