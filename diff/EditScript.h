// The matched keys of a shortest edit script of two key sequences.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

// Finds a longest common subsequence of two key sequences, A and B, by
// Myers' O(ND) method in linear space: a search forward from the start and
// one backward from the end, each one edit further at a time, meet in the
// middle snake of a shortest script; the two halves on either side of it
// are searched the same way. Memory is two arrays of one entry per diagonal
// (A's length + B's length), whatever the number of edits; time is about
// (edits)² in the worst case, far less when the sequences are mostly alike.
//
// Where several shortest scripts exist, the one taken is fixed: matches are
// taken as soon as a path reaches them, from the start forward, and a path
// that could come from a deletion or an insertion comes from the deletion.
//
// The work (one unit per diagonal followed plus one per key comparison) is
// bounded, and a stop probe is asked every few thousand units, so that a
// search ends within milliseconds of either.
class CEditScript {
 public:
  enum class Outcome { Done, OverBudget, Stopped };

  // `stopped` may be empty; it must outlive the search.
  CEditScript(std::span<const uint32_t> a, std::span<const uint32_t> b, uint64_t maxWork,
              const std::function<bool()>& stopped);

  // Appends each matched pair (index in A, index in B), in order. On any
  // outcome but Done, what was appended means nothing.
  Outcome Match(std::vector<std::pair<uint32_t, uint32_t>>& matches);
  // The units of work spent so far.
  uint64_t Work() const { return m_work; }

 private:
  // Splits the ranges at a point on a shortest script between them.
  bool Split(int32_t xoff, int32_t xlim, int32_t yoff, int32_t ylim, int32_t& xmid, int32_t& ymid);
  bool Compare(int32_t xoff, int32_t xlim, int32_t yoff, int32_t ylim);
  bool Spend(uint64_t units);
  bool Check();

  const uint32_t* m_a;
  const uint32_t* m_b;
  int32_t m_n, m_m;
  std::unique_ptr<int32_t[]> m_forward;  // furthest x per diagonal x - y, forward
  std::unique_ptr<int32_t[]> m_backward;
  int32_t* m_fd = nullptr;  // m_forward shifted so that diagonal -m_m - 1 is index 0
  int32_t* m_bd = nullptr;
  std::vector<std::pair<uint32_t, uint32_t>>* m_matches = nullptr;
  uint64_t m_work = 0;
  uint64_t m_checkAt = 0;
  uint64_t m_maxWork;
  const std::function<bool()>& m_stopped;
  Outcome m_outcome = Outcome::Done;
};
