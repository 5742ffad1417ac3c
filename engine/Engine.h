// The counting engine.
//
// One source file becomes one counted record:
//   ExtInfo.h         the built-in language table (extension -> language,
//                     comment and literal syntax, ticked flag)
//   Encoding.h        which of six encodings the bytes are in
//   Converter.h       legacy encodings to UTF-16 through ICU
//   TextLines.h       the decoded text, cut into lines as it is read
//   LineClassifier.h  blank, comment and effective lines; effective characters
//   ItemFile.h        the record of one file (CItemFile)
//   DateTime.h        OLE Automation date-times and their text form
//   StepCountInfo.h   the per-file steps: prepare, load, count, store
//
// It hands finished CItemFile records on to the report; the search creates
// them, and the counting worker drives CStepCountInfo over a list of them.
#pragma once

#include "engine/DateTime.h"
#include "engine/Encoding.h"
#include "engine/ExtInfo.h"
#include "engine/ItemFile.h"
#include "engine/LineClassifier.h"
#include "engine/StepCountInfo.h"
#include "engine/TextLines.h"
