// The comparison worker: counts and compares every entry of a comparison
// (diff/) on a thread of its own, with SetThreads() comparing threads under
// it, each with its own CDiffCounter, posting the same messages as the
// counting worker in list order: WM_STEPCOUNT_FILE and WM_STEPCOUNT_PROGRESS
// per entry, with the record of NEW's file (OLD's for a file only in OLD),
// and WM_STEPCOUNT_END at the end. Before the end, the files only in OLD and
// only in NEW are paired by content (Moves.h): the list loses the OLD entry
// of each pair, and with details each pair moved and modified is read again
// for its hunks. A stop lets the entries in hand finish and
// tells nothing more; a quit ends without another message.
#pragma once

#include <memory>
#include <vector>

#include "diff/DiffCounter.h"
#include "diff/Moves.h"
#include "job/MessageQueue.h"
#include "job/Worker.h"

class CDiffCountWorker : public CWorkerBase {
 public:
  // Starts comparing every entry of `entries`, reading OLD's files from
  // `oldSource` and NEW's from `newSource` (null: by their native paths),
  // which must outlive the comparison. The list and the found-file lists it
  // points into must not change until WM_STEPCOUNT_END. Always returns true.
  bool Start(CDiffFileList& entries, const CMessagePoster& notify,
             const ISource* oldSource = nullptr, const ISource* newSource = nullptr);

  // How many threads compare (at least 1); takes effect at the next Start().
  void SetThreads(unsigned threads) { m_threads = threads == 0 ? 1 : threads; }
  // Whether generated code is left out; takes effect at the next Start().
  void SetExcludeGenerated(bool exclude) { m_excludeGenerated = exclude; }
  // Whether and how files moved between the sides are paired (Moves.h);
  // takes effect at the next Start().
  void SetMoves(const CMoveOptions& moves) { m_moves = moves; }
  // Where the comparison stores each modified file's hunks (Details.h); null
  // for none. Must outlive the entries' use of it; takes effect at the next
  // Start().
  void SetDetails(CDetailsSpool* spool) { m_details = spool; }
  // Makes every later comparison read files above `wholeFileBytes` in
  // pieces of `pieceBytes` (tests); 0, 0 restores the sizes counting uses.
  static void SetPieceSizesForTesting(uint64_t wholeFileBytes, size_t pieceBytes);
  // How the last comparison paired moves: set by Start().
  const CMovePlan& MovePlan() const { return m_plan; }

 private:
  struct DiffParam;
  static void DiffThreadProc(DiffParam* param);

  unsigned m_threads = 1;
  bool m_excludeGenerated = false;
  CMoveOptions m_moves;
  CMovePlan m_plan;
  CDetailsSpool* m_details = nullptr;
  std::vector<std::unique_ptr<CDiffCounter>> m_counters;  // one per comparing thread
};
