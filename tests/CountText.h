// Counts a text as the counting engine would count a file of one language.
#pragma once

#include <ostream>
#include <string>

#include "engine/ExtInfo.h"
#include "engine/StepCounts.h"

// In the order lines, effective, chars, comment, blank, comment chars, mixed.
using Counts = CStepCounts;
std::ostream& operator<<(std::ostream& os, const Counts& c);

// Counts `text` (already decoded) as a file with extension `ext`. When the
// text is all ASCII it is counted both as bytes and as UTF-16, and the two
// must agree.
Counts CountText(const std::u16string& ext, const std::u16string& text);
// The same with the syntax of `language`, an entry of no registry.
Counts CountText(const CExtInfo& language, const std::u16string& text);
