// diff_folders [--count-only] [--list] [--repeat=N] OLD NEW: searches both folders
// (subfolders included, all languages), pairs and compares them as diff
// counting does, and prints the entries per status, the total steps, the
// time of the search and of the comparison (the best of N passes; the
// comparison's processor time too, steadier on a busy machine) and the peak
// memory. With --count-only it searches and counts NEW alone, as the
// counting worker does: the baseline that the comparison is measured against.
// --list prints every entry that is not unchanged, with its steps.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "diff/Diff.h"
#include "engine/LanguageSelection.h"
#include "engine/StepCountInfo.h"
#include "search/FolderSearch.h"

namespace {

// Stands in for a user during the search: it agrees to subfolders, raises no signal and ignores
// the end of each folder, so a timed run does not wait for an answer.
class YesHost : public ISearchHost {
 public:
  Signal Poll() override { return Signal::None; }
  bool AskSubfolders() override { return true; }
  void FolderDone() override {}
};

// Each call builds a new list that owns its records, so a pass starts from records no earlier pass
// has counted. The errors stay in a local list, and only the files go back to the caller.
CItemFileList Search(const std::string& folder) {
  CItemFileList files;
  CSearchErrors errors;
  YesHost host;
  CFolderSearch::Search(folder, host, files, errors, CLanguageSelection::AtStart());
  return files;
}

// The processor time of the whole process so far, in seconds.
double CpuSeconds() {
  timespec t{};
  // This clock adds up all threads of the process, so a difference of two readings can exceed the
  // elapsed time when several run at once.
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// On Linux ru_maxrss is in kilobytes. It is a high-water mark that does not fall when memory is
// freed, so the figure covers every pass so far, searches included.
long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  bool countOnly = false;
  bool list = false;
  int repeat = 1;
  int arg = 1;
  // Options must come before the folders: the first argument without a leading "--" ends the loop.
  // One that matches no test below is passed over without a message.
  for (; arg < argc && std::string_view(argv[arg]).starts_with("--"); ++arg) {
    const std::string_view a = argv[arg];
    if (a == "--count-only") countOnly = true;
    else if (a == "--list") list = true;
    else if (a.starts_with("--repeat=")) repeat = std::max(1, std::atoi(argv[arg] + 9));
  }
  // OLD must be given with --count-only as well, although that branch searches NEW alone.
  if (argc - arg != 2) {
    std::fprintf(stderr, "usage: diff_folders [--count-only] [--list] [--repeat=N] OLD NEW\n");
    return 2;
  }
  const std::string oldRoot = argv[arg], newRoot = argv[arg + 1];

  if (countOnly) {
    double searchTime = 0, countTime = 0, countCpu = 0;
    uint64_t effective = 0, counted = 0, files = 0;
    for (int pass = 0; pass < repeat; ++pass) {
      auto start = std::chrono::steady_clock::now();
      // Inside this loop `list` is the files found and hides the --list flag of the same name.
      CItemFileList list = Search(newRoot);
      const double s = Since(start);
      start = std::chrono::steady_clock::now();
      const double cpu = CpuSeconds();
      CStepCountInfo info;
      // Reset in each pass, so the figures printed are those of the last pass and not a sum over
      // all of them.
      effective = counted = 0;
      for (auto& record : list) {
        info.PrepareFile(record.get());
        record->m_isCounted = 0;
        if (info.CountFile()) {
          // The record's counts are read only after StoreResult has filled them in from info, and
          // only when CountFile succeeded.
          info.StoreResult(record.get());
          effective += record->m_counts.effectiveLines;
          ++counted;
        }
      }
      // Done before the clocks are read, so that emptying the text lines is part of the time
      // measured.
      info.m_textLines.RemoveAll();
      const double c = Since(start);
      const double cc = CpuSeconds() - cpu;
      files = list.size();
      // The pass with the smallest sum supplies both times, so the total printed is one that
      // really occurred. After 1.0 + 3.0 s, a pass of 1.2 + 2.5 s replaces both, though its search
      // was slower.
      if (pass == 0 || s + c < searchTime + countTime) {
        searchTime = s;
        countTime = c;
      }
      // The processor time has its own minimum, which may come from a different pass than the two
      // times above.
      if (pass == 0 || cc < countCpu) countCpu = cc;
    }
    std::printf("count NEW: %" PRIu64 " files, %" PRIu64 " counted, %" PRIu64
                " effective lines\n", files, counted, effective);
    std::printf("search %.3f s  count %.3f s  cpu %.3f s  total %.3f s  peak %ld KB\n",
                searchTime, countTime, countCpu, searchTime + countTime, PeakKilobytes());
    return 0;
  }

  if (CheckDiffFolders(oldRoot, newRoot) != DiffFolderError::None) {
    std::fprintf(stderr, "diff_folders: a folder is missing\n");
    return 1;
  }
  double searchTime = 0, diffTime = 0, diffCpu = 0;
  // Indexed by the numeric value of DiffStatus, which must stay within 0 to 4. The summary below
  // reads the slots as added, deleted, modified, unchanged and not compared, so reordering the
  // enumerators would mislabel the counts.
  size_t byStatus[5] = {};
  size_t bounded = 0, noSteps = 0, entriesCount = 0;
  CDiffSteps total;
  for (int pass = 0; pass < repeat; ++pass) {
    auto start = std::chrono::steady_clock::now();
    CItemFileList oldList = Search(oldRoot);
    CItemFileList newList = Search(newRoot);
    const double s = Since(start);
    start = std::chrono::steady_clock::now();
    const double cpu = CpuSeconds();
    // Pairing falls within the comparison's time, not the search's.
    CDiffFileList entries = PairFiles(oldList, oldRoot, newList, newRoot);
    CDiffCounter counter;
    for (CDiffFile& entry : entries) counter.Compare(entry);
    const double d = Since(start);
    const double dc = CpuSeconds() - cpu;
    if (pass == 0 || s + d < searchTime + diffTime) {
      searchTime = s;
      diffTime = d;
    }
    if (pass == 0 || dc < diffCpu) diffCpu = dc;
    total = {};
    std::fill(std::begin(byStatus), std::end(byStatus), 0);
    bounded = noSteps = 0;
    // The tallies and the --list output come after both clocks are read, so they do not weigh on
    // the figures.
    for (const CDiffFile& e : entries) {
      ++byStatus[static_cast<int>(e.m_status)];
      // An entry without steps adds nothing to the total and is reported in a count of its own.
      if (e.m_hasSteps) total += e.m_steps;
      else ++noSteps;
      if (e.m_bounded) ++bounded;
      // Restricted to the first pass, so that --repeat does not print the entries again.
      if (list && pass == 0 && e.m_status != DiffStatus::Unchanged) {
        std::printf("%s\t%s\t+%" PRIu32 " ~%" PRIu32 " -%" PRIu32 "%s\n",
                    std::string(DiffStatusName(e.m_status)).c_str(), e.m_relativePath.c_str(),
                    e.m_steps.added, e.m_steps.changed, e.m_steps.deleted,
                    e.m_bounded ? " bounded" : "");
      }
    }
    entriesCount = entries.size();
  }
  std::printf("diff: %zu entries: %zu added, %zu deleted, %zu modified, %zu unchanged; "
              "%zu not compared, %zu without steps, %zu bounded\n",
              entriesCount, byStatus[0], byStatus[1], byStatus[2], byStatus[3], byStatus[4], noSteps,
              bounded);
  std::printf("steps: %" PRIu32 " added, %" PRIu32 " changed, %" PRIu32 " deleted\n", total.added,
              total.changed, total.deleted);
  std::printf("search %.3f s  diff %.3f s  cpu %.3f s  total %.3f s  peak %ld KB\n",
              searchTime, diffTime, diffCpu, searchTime + diffTime, PeakKilobytes());
  return 0;
}
