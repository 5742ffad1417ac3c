// engine_count [--repeat=N] [--whole-limit=BYTES] FILE...: counts each file
// as CountFile does and prints its encoding and seven counters, then the
// total bytes and the time the counting took (the best of N passes over the
// list, process start-up not included). A driver for peak-memory checks
// (/usr/bin/time -v) and for timing the engine against other tools on the
// same files (wc_compare.sh). --whole-limit sets the size above which a file
// is counted in pieces (0: every file; 4294967296: none).
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "engine/ItemFile.h"
#include "engine/StepCountInfo.h"

int main(int argc, char** argv) {
  int first = 1;
  int repeat = 1;
  uint64_t wholeLimit = CStepCountInfo::kWholeFileBytes;
  constexpr std::string_view kRepeat = "--repeat=";
  constexpr std::string_view kWholeLimit = "--whole-limit=";
  for (; first < argc; ++first) {
    const std::string_view arg(argv[first]);
    if (arg.starts_with(kRepeat)) {
      repeat = std::max(1, std::atoi(argv[first] + kRepeat.size()));
    } else if (arg.starts_with(kWholeLimit)) {
      wholeLimit = std::strtoull(argv[first] + kWholeLimit.size(), nullptr, 10);
    } else {
      break;
    }
  }
  CStepCountInfo info;
  info.SetPieceSizes(wholeLimit, CStepCountInfo::kPieceBytes);
  uint64_t bytes = 0;
  int failed = 0;
  double best = 0;
  for (int pass = 0; pass < repeat; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    for (int k = first; k < argc; ++k) {
      CItemFile item(argv[k]);
      info.PrepareFile(&item);
      if (!info.CountFile()) {
        if (pass == 0) {
          std::fprintf(stderr, "%s: not counted\n", argv[k]);
          ++failed;
        }
        continue;
      }
      info.StoreResult(&item);
      if (pass != 0) continue;
      bytes += item.m_fileSize;
      const CStepCounts& c = item.m_counts;
      std::printf("%s\t%s\tlines %" PRIu32 " effective %" PRIu32 " chars %" PRIu32
                  " comment %" PRIu32 " blank %" PRIu32 " comment-chars %" PRIu32
                  " mixed %" PRIu32 "\n",
                  argv[k], DisplayToUtf8(item.EncodingName()).c_str(), c.lines, c.effectiveLines,
                  c.effectiveChars, c.commentLines, c.blankLines, c.commentChars, c.mixedLines);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (pass == 0 || seconds < best) best = seconds;
  }
  std::printf("total %" PRIu64 " bytes in %.6f s\n", bytes, best);
  return failed == 0 ? 0 : 1;
}
