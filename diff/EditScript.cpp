#include "diff/EditScript.h"

#include <algorithm>
#include <limits>

namespace {

// Units of work between two looks at the budget and the stop probe: a few
// microseconds.
constexpr uint64_t kPollUnits = 4096;

constexpr int32_t kNoX = -1;                                   // before any forward path
constexpr int32_t kNoBackX = std::numeric_limits<int32_t>::max();  // before any backward path

}  // namespace

CEditScript::CEditScript(std::span<const uint32_t> a, std::span<const uint32_t> b, uint64_t maxWork,
                         const std::function<bool()>& stopped)
    : m_a(a.data()),
      m_b(b.data()),
      m_n(static_cast<int32_t>(a.size())),
      m_m(static_cast<int32_t>(b.size())),
      m_maxWork(maxWork),
      m_stopped(stopped) {}

CEditScript::Outcome CEditScript::Match(std::vector<std::pair<uint32_t, uint32_t>>& matches) {
  // Diagonals x - y run from -m to n; a search also reads one beyond either
  // end. Entries are written before they are read, so the arrays are left
  // uninitialised: a search that stays near a few diagonals touches only
  // their pages.
  const size_t diagonals = static_cast<size_t>(m_n) + static_cast<size_t>(m_m) + 3;
  m_forward = std::make_unique_for_overwrite<int32_t[]>(diagonals);
  m_backward = std::make_unique_for_overwrite<int32_t[]>(diagonals);
  m_fd = m_forward.get() + m_m + 1;
  m_bd = m_backward.get() + m_m + 1;
  m_matches = &matches;
  m_checkAt = std::min(kPollUnits, m_maxWork + 1);
  if (!Check() || !Compare(0, m_n, 0, m_m)) return m_outcome;
  m_forward.reset();
  m_backward.reset();
  return Outcome::Done;
}

bool CEditScript::Spend(uint64_t units) {
  m_work += units;
  return m_work < m_checkAt || Check();
}

bool CEditScript::Check() {
  if (m_work > m_maxWork) {
    m_outcome = Outcome::OverBudget;
    return false;
  }
  if (m_stopped && m_stopped()) {
    m_outcome = Outcome::Stopped;
    return false;
  }
  m_checkAt = std::min(m_work + kPollUnits, m_maxWork + 1);
  return true;
}

// Matches the common start and end of the ranges, and splits what lies
// between at a middle snake until one side of each piece is empty.
bool CEditScript::Compare(int32_t xoff, int32_t xlim, int32_t yoff, int32_t ylim) {
  const int32_t x0 = xoff;
  while (xoff < xlim && yoff < ylim && m_a[xoff] == m_b[yoff]) {
    m_matches->emplace_back(static_cast<uint32_t>(xoff), static_cast<uint32_t>(yoff));
    ++xoff;
    ++yoff;
  }
  const int32_t xend = xlim;
  while (xoff < xlim && yoff < ylim && m_a[xlim - 1] == m_b[ylim - 1]) {
    --xlim;
    --ylim;
  }
  if (!Spend(1 + static_cast<uint64_t>(xoff - x0) + static_cast<uint64_t>(xend - xlim))) return false;

  if (xoff < xlim && yoff < ylim) {
    int32_t xmid = 0, ymid = 0;
    if (!Split(xoff, xlim, yoff, ylim, xmid, ymid)) return false;
    if (!Compare(xoff, xmid, yoff, ymid) || !Compare(xmid, xlim, ymid, ylim)) return false;
  }
  for (int32_t x = xlim, y = ylim; x < xend; ++x, ++y) {
    m_matches->emplace_back(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
  }
  return true;
}

// Runs the forward search from (xoff, yoff) and the backward one from
// (xlim, ylim) one edit at a time each, until a forward path reaches as far
// as a backward path on the same diagonal: that point lies on a shortest
// script. On each diagonal m_fd holds the largest x a forward path with the
// edits so far reaches, m_bd the smallest x of a backward one.
//
// A diagonal at the edge of the ranges may be given an x one past them (a
// deletion after the last key); such a value is never used, as the paths
// meet before the searches come to it.
bool CEditScript::Split(int32_t xoff, int32_t xlim, int32_t yoff, int32_t ylim, int32_t& xmid,
                        int32_t& ymid) {
  const uint32_t* a = m_a;
  const uint32_t* b = m_b;
  int32_t* fd = m_fd;
  int32_t* bd = m_bd;
  const int32_t dmin = xoff - ylim, dmax = xlim - yoff;
  const int32_t fmid = xoff - yoff, bmid = xlim - ylim;
  int32_t fmin = fmid, fmax = fmid, bmin = bmid, bmax = bmid;
  // With an odd difference of the two diagonals the paths meet on a forward
  // step, with an even one on a backward step.
  const bool odd = ((fmid - bmid) & 1) != 0;
  fd[fmid] = xoff;
  bd[bmid] = xlim;

  for (;;) {
    // One more edit forward: the diagonals reached widen by one each way,
    // within the ranges.
    if (fmin > dmin) {
      fd[--fmin - 1] = kNoX;
    } else {
      ++fmin;
    }
    if (fmax < dmax) {
      fd[++fmax + 1] = kNoX;
    } else {
      --fmax;
    }
    for (int32_t d = fmax; d >= fmin; d -= 2) {
      const int32_t tlo = fd[d - 1], thi = fd[d + 1];
      // A deletion (from diagonal d - 1) when it reaches as far as an insertion.
      int32_t x = tlo >= thi ? tlo + 1 : thi;
      int32_t y = x - d;
      const int32_t start = x;
      while (x < xlim && y < ylim && a[x] == b[y]) {
        ++x;
        ++y;
      }
      fd[d] = x;
      m_work += 1 + static_cast<uint64_t>(x - start);
      if (odd && bmin <= d && d <= bmax && bd[d] <= x) {
        xmid = x;
        ymid = y;
        return true;
      }
      if (m_work >= m_checkAt && !Check()) return false;
    }

    // One more edit backward.
    if (bmin > dmin) {
      bd[--bmin - 1] = kNoBackX;
    } else {
      ++bmin;
    }
    if (bmax < dmax) {
      bd[++bmax + 1] = kNoBackX;
    } else {
      --bmax;
    }
    for (int32_t d = bmax; d >= bmin; d -= 2) {
      const int32_t tlo = bd[d - 1], thi = bd[d + 1];
      int32_t x = tlo < thi ? tlo : thi - 1;
      int32_t y = x - d;
      const int32_t start = x;
      while (xoff < x && yoff < y && a[x - 1] == b[y - 1]) {
        --x;
        --y;
      }
      bd[d] = x;
      m_work += 1 + static_cast<uint64_t>(start - x);
      if (!odd && fmin <= d && d <= fmax && x <= fd[d]) {
        xmid = x;
        ymid = y;
        return true;
      }
      if (m_work >= m_checkAt && !Check()) return false;
    }
  }
}
