// Diff counting: the steps added, changed and deleted between two versions
// of a source tree.
//
//   DiffSteps.h    the three step counts and a file's status (追加, 削除, 変更, 同一)
//   KeyCompare.h   line keys numbered per pair; the minimal edit script of two
//                  key sequences turned into steps, with a bounded fallback
//   EditScript.h   the matched keys of a shortest edit script (Myers, in
//                  linear space), with bounded work and a stop
//   FileKeys.h     one side of a pair: loaded by the engine, its decoded lines
//                  compared, the keys of its effective lines
//   Moves.h        files only in OLD paired with files only in NEW by content
//   DiffCounter.h  the two found-file lists paired by relative path, and each
//                  entry counted on both sides and compared
//
// It takes the found-file lists of the search and fills their CItemFile
// records as counting does; the entries it makes (CDiffFile) carry the
// status and steps on to whatever shows or writes them.
#pragma once

#include "diff/DiffCounter.h"
#include "diff/DiffSteps.h"
#include "diff/FileKeys.h"
#include "diff/KeyCompare.h"
#include "diff/Moves.h"
