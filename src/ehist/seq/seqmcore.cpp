// Optimal matching: sequence extraction, indel and substitution costs
// (given, from the state values or from the observed transitions), the
// distance by dynamic programming (position or affine indel costs, with an
// optional band around the diagonal), distances by time point and the
// common subsequence of an alignment.
#include "ehist/seq/seqm.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/shared.h"
#include "data/datamatrix.h"
#include "ehist/seq/seq.h"
#include "matrix/mxtab.h"
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

// The one instance that all routines work on. The calls with flag 0 free its buffers but leave
// scalars such as slot, L, band and affine at their last values, so each command has to set them
// again.
SeqmState seqm;

namespace {

// Marks unreachable cells. Adding a finite cost leaves it infinite, and it never compares as less
// than a finite distance, so a minimum avoids it without a special case.
constexpr float kInf = std::numeric_limits<float>::infinity();

// Takes a signed 64-bit count, so that a negative one is refused before the conversion to an
// unsigned size turns it into a huge number. The message is given here; callers just return.
bool sized(BookedVec<float>& v, std::int64_t n) {
  if (n < 0 || !v.resize(static_cast<std::size_t>(n))) {
    err_report(ERR_NOMEM, 1);
    return false;
  }
  return true;
}

}  // namespace

// par.sm is indexed by option number, so entries 1 and 2 are the accepted ones and any other entry
// that is set makes the call fail.
int seqm_smcheck() {
  bool bad = par.sm[0] != 0;
  for (int v = 3; v <= 10; v++) bad = bad || par.sm[v] != 0;
  if (!bad) return 0;
  msg_print("Error: sm= takes 1 or 2.\n");
  return -1;
}

// buf needs room for t1 - t0 + 1 elements. Missing states at both ends are trimmed, so only those
// between two valid states count as gaps. With - for missing, the states - 2 2 - 3 - give -1
// without options, 2 2 3 with sm=1, and 2 3 with sm=1 and sm=2 together. After -1 the buffer may
// be partly filled and must not be used.
int seqm_getseq(int cs, int slot, std::int32_t* buf) {
  int first = seqm.t0, last = seqm.t1;
  while (first <= last && seq_index(cs, first, slot) < 0) first++;
  // From here on a valid state exists at first, which also stops the backward search for last.
  if (first > last) return 0;
  while (seq_index(cs, last, slot) < 0) last--;
  int len = 0;
  for (int t = first; t <= last; t++) {
    int i = seq_index(cs, t, slot);
    if (i < 0) {
      if (!seqm.skip_gaps) return -1;
      continue;
    }
    // The comparison is with the last state stored, not with the previous time point, so equal
    // states on both sides of a skipped gap are merged as well.
    if (seqm.skip_same && len > 0 && buf[len - 1] == i) continue;
    buf[len++] = i;
  }
  return len;
}

// Expects slot, L, ns and the skip flags to be set. Besides the costs it allocates A, B and path
// with L elements each, so it has to precede any extraction into A or B. For indel costs a matrix
// comes first, then the affine pair, which needs both icost values to be non-negative, then a
// single value or the default.
int seqm_costs(int flag) {
  SeqmState& s = seqm;
  if (flag == 0) {
    s.A.release();
    s.B.release();
    s.path.release();
    s.c.release();
    s.S.release();
    return 0;
  }
  const int L = s.L, ns = s.ns;
  if (!s.A.resize(static_cast<std::size_t>(L)) || !s.B.resize(static_cast<std::size_t>(L)) ||
      !s.path.resize(static_cast<std::size_t>(L))) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  if (!sized(s.c, L) || !sized(s.S, static_cast<std::int64_t>(ns) * ns)) return -1;
  s.default_costs = true;
  s.affine = false;
  // Indel costs.
  if (par.icost_mat >= 0) {
    const int k = par.icost_mat;
    msg_print("Indel cost defined by matrix: %s\n", mx_name(k));
    // A row and a column vector are both accepted, as their L values lie one after the other in
    // either case. Matrix data start at element 1.
    if (!((mx_rows(k) == 1 && mx_cols(k) == L) || (mx_rows(k) == L && mx_cols(k) == 1))) {
      msg_print("Error: need an (1,%d) or (%d,1) matrix.\n", L, L);
      return -1;
    }
    const double* d = mx_data(k);
    for (int p = 0; p < L; p++) s.c[static_cast<std::size_t>(p)] = static_cast<float>(d[p + 1]);
    s.default_costs = false;
  } else if (par.icost >= 0 && par.icost2 >= 0) {
    s.affine = true;
    s.alpha = static_cast<float>(par.icost);
    s.beta = static_cast<float>(par.icost2);
    msg_print("Linear indel cost function: alpha=%lg, beta=%lg.\n", par.icost, par.icost2);
    s.default_costs = false;
  } else if (par.icost < 0) {
    for (float& v : s.c) v = 1.0f;
    msg_print("Default indel cost: 1.\n");
  } else {
    for (float& v : s.c) v = static_cast<float>(par.icost);
    msg_print("Indel cost: %lg.\n", par.icost);
    // An explicit cost of 1 equals the default, so the common subsequence remains available.
    if (par.icost != 1) s.default_costs = false;
  }
  // Substitution costs; the state-value difference is kept as a table too.
  const BookedVec<std::int16_t>& list = seq_tab.space[s.slot].list;
  auto S = [&](int i, int j) -> float& { return s.S[static_cast<std::size_t>(i) * ns + j]; };
  if (par.scost_mat >= 0) {
    const int k = par.scost_mat;
    msg_print("Substitution cost defined by matrix: %s\n", mx_name(k));
    if (mx_rows(k) < ns || mx_cols(k) < ns) {
      msg_print("Error: need at least an (%d,%d) matrix.\n", ns, ns);
      return -1;
    }
    // The matrix may be larger than ns x ns, so rows are stepped by its own column count: with 5
    // columns S(1, 2) comes from d[1 * 5 + 2 + 1] = d[8]. Its diagonal is ignored and set to 0,
    // because dp_position adds S without testing for equal states.
    const double* d = mx_data(k);
    const int cols = mx_cols(k);
    for (int i = 0; i < ns; i++)
      for (int j = 0; j < ns; j++)
        S(i, j) = i == j ? 0.0f : static_cast<float>(d[static_cast<std::size_t>(i) * cols + j + 1]);
    s.default_costs = false;
  } else if (par.scost == 1) {
    msg_print("Substitution cost defined by absolute difference.\n");
    // The difference is taken between state values, not indices: the values 1 and 4 cost 3 even if
    // they are neighbours in the list.
    for (int i = 0; i < ns; i++)
      for (int j = 0; j < ns; j++) S(i, j) = static_cast<float>(std::abs(list[i] - list[j]));
    s.default_costs = false;
  } else if (par.scost == 2) {
    msg_print("Substitution cost based on data, type %d.\n", 2);
    s.default_costs = false;
  } else {
    // A substitution costs as much as one deletion plus one insertion at the default indel cost of
    // 1. The distance is then m + n minus twice the length of the longest common subsequence,
    // which seqm_palign builds on.
    for (int i = 0; i < ns; i++)
      for (int j = 0; j < ns; j++) S(i, j) = i == j ? 0.0f : 2.0f;
    msg_print("Default substitution cost: 2.\n");
  }
  // The common subsequence is offered with the default costs only. Changing par.s itself keeps the
  // records and their description in step, as both look at it later.
  if (!s.default_costs && par.s > 1) par.s = 0;
  if (par.scost_mat < 0 && par.scost == 2) return seqm_datcost();
  return 0;
}

// Cost of i and j: 2 minus the share of transitions i to j among all from i, minus the share j to
// i among all from j. Shares of 0.25 and 0.5 give 1.25. The result is symmetric and lies between 0
// and 2. A serves as scratch space, so this must run before A is filled for an alignment.
int seqm_datcost() {
  SeqmState& s = seqm;
  const int ns = s.ns;
  std::vector<double> cnt(static_cast<std::size_t>(ns) * ns, 0.0);
  for (int cs = 0; cs < dm_noc; cs++) {
    int len = seqm_getseq(cs, s.slot, s.A.data());
    // Lengths -1, 0 and 1 contribute no transition. Which pairs count as neighbours depends on the
    // skip flags: with sm=2 a state is never followed by itself.
    for (int k = 1; k < len; k++) cnt[static_cast<std::size_t>(s.A[k - 1]) * ns + s.A[k]] += 1;
  }
  for (int i = 0; i < ns; i++) {
    double tot = 0;
    for (int j = 0; j < ns; j++) tot += cnt[static_cast<std::size_t>(i) * ns + j];
    // A state without outgoing transitions keeps a row of zeros, which avoids dividing by 0.
    if (tot > 0)
      for (int j = 0; j < ns; j++) cnt[static_cast<std::size_t>(i) * ns + j] /= tot;
  }
  for (int i = 0; i < ns; i++)
    for (int j = 0; j < ns; j++)
      s.S[static_cast<std::size_t>(i) * ns + j] =
          i == j ? 0.0f
                 : static_cast<float>(2.0 - cnt[static_cast<std::size_t>(i) * ns + j] -
                                      cnt[static_cast<std::size_t>(j) * ns + i]);
  return 0;
}

// Needs L, affine and the indel costs. The boundaries are set once for the whole command:
// alignments write only to rows and columns from 1 on, so row 0 and column 0 serve every pair,
// also those shorter than L.
int seqm_init(int flag) {
  SeqmState& s = seqm;
  if (flag == 0) {
    s.D.release();
    s.E.release();
    s.F.release();
    s.lo.release();
    s.hi.release();
    return 0;
  }
  const int L = s.L, W = L + 1;
  s.W = W;
  // Counted in 64 bits, since L = 50000 already gives about 2.5 billion cells, more than an int
  // holds.
  const std::int64_t cells = static_cast<std::int64_t>(W) * W;
  if (!sized(s.D, cells)) return -1;
  if (s.affine && (!sized(s.E, cells) || !sized(s.F, cells))) return -1;
  if (!s.lo.resize(static_cast<std::size_t>(W)) || !s.hi.resize(static_cast<std::size_t>(W))) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  float* D = s.D.data();
  D[0] = 0;
  if (!s.affine) {
    // Running sums of the position costs, the price of aligning k elements with nothing: costs 1,
    // 2, 3 give 0, 1, 3, 6.
    for (int k = 1; k <= L; k++) {
      D[k] = D[k - 1] + s.c[static_cast<std::size_t>(k) - 1];
      D[static_cast<std::int64_t>(k) * W] = D[static_cast<std::int64_t>(k - 1) * W] + s.c[static_cast<std::size_t>(k) - 1];
    }
  } else {
    s.E[0] = s.F[0] = 0;
    for (int k = 1; k <= L; k++) {
      D[k] = D[static_cast<std::int64_t>(k) * W] = s.alpha + static_cast<float>(k - 1) * s.beta;
      // Column 0 of E and row 0 of F lie one alpha above D. Extending from there costs at least as
      // much as opening a gap from D, so a gap in one sequence is not continued as a gap in the
      // other at the lower price beta. Row 0 of E and column 0 of F are not read by dp_affine.
      s.E[static_cast<std::size_t>(k) * W] = s.F[static_cast<std::size_t>(k)] =
          2 * s.alpha + static_cast<float>(k - 1) * s.beta;
    }
  }
  return 0;
}

namespace {

// Rows 1 ... m of D over position costs, row r from column lo[r] to hi[r];
// a neighbour outside the band of its row is unreachable.
void dp_position(bool banded) {
  SeqmState& s = seqm;
  const int m = s.m, n = s.n, W = s.W, ns = s.ns;
  const float* c = s.c.data();
  const std::int32_t* A = s.A.data();
  const std::int32_t* B = s.B.data();
  float* D = s.D.data();
  // Cells outside the band keep values of earlier alignments, so the limits of the previous row
  // are needed to tell which of its cells are current.
  int plo = 0, phi = n;  // band of the row before (row 0: all of it)
  for (int r = 1; r <= m; r++) {
    int lo = 1, hi = n;
    if (banded) {
      lo = s.lo[static_cast<std::size_t>(r)];
      hi = s.hi[static_cast<std::size_t>(r)];
    }
    float* prev = D + static_cast<std::int64_t>(r - 1) * W;
    float* cur = D + static_cast<std::int64_t>(r) * W;
    if (banded) {
      // The cells of the row before that this row reads but that it did
      // not compute, and the left neighbour of the band, are unreachable.
      for (int j = lo - 1; j <= hi && j < plo; j++)
        if (j > 0) prev[j] = kInf;
      // Columns to the right of the previous band. If that band ended at 4 and this row runs from
      // 3 to 6, cells 5 and 6 of the previous row are set to infinity before they are read.
      for (int j = imax(phi + 1, lo - 1); j <= hi; j++) prev[j] = kInf;
      // With lo = 1 the left neighbour is column 0, a boundary that later alignments need and that
      // must not be overwritten.
      if (lo > 1) cur[lo - 1] = kInf;
    }
    const int a = A[r - 1];
    const float* Srow = s.S.data() + static_cast<std::int64_t>(a) * ns;
    // Removing an element of A costs by its position in A, inserting one of B by its position in
    // B.
    const float del = c[r - 1];
    float left = cur[lo - 1];
    for (int j = lo; j <= hi; j++) {
      const int b = B[j - 1];
      // Traced with default costs for A = 0 1 and B = 1: cell (1, 1) is 2 by each of the three
      // ways, and cell (2, 1) takes D(1, 0) + 0 = 1, the deletion of the first element of A.
      float v = prev[j - 1] + Srow[b];  // S is 0 on the diagonal
      const float ins = left + c[j - 1];
      if (ins < v) v = ins;
      const float dl = prev[j] + del;
      if (dl < v) v = dl;
      cur[j] = v;
      left = v;
    }
    plo = lo;
    phi = hi;
  }
}

// D holds the best distance, E the best one ending in an insertion from B and F the best one
// ending in a deletion from A. A gap of k elements costs alpha + (k - 1) beta, so alpha = 2 and
// beta = 0.5 give 3 for three elements. E looks left in the same row and F to the row above, hence
// rows from the top and columns from the left.
void dp_affine() {
  SeqmState& s = seqm;
  const int m = s.m, n = s.n, W = s.W, ns = s.ns;
  const float alpha = s.alpha, beta = s.beta;
  float* D = s.D.data();
  float* E = s.E.data();
  float* F = s.F.data();
  for (int r = 1; r <= m; r++) {
    const int a = s.A[static_cast<std::size_t>(r) - 1];
    const float* Srow = s.S.data() + static_cast<std::int64_t>(a) * ns;
    const std::int64_t o = static_cast<std::int64_t>(r) * W, po = o - W;
    for (int j = 1; j <= n; j++) {
      const int b = s.B[static_cast<std::size_t>(j) - 1];
      const float e = std::fmin(D[o + j - 1] + alpha, E[o + j - 1] + beta);
      const float f = std::fmin(D[po + j] + alpha, F[po + j] + beta);
      E[o + j] = e;
      F[o + j] = f;
      float v = D[po + j - 1] + (a == b ? 0.0f : Srow[b]);
      D[o + j] = std::fmin(v, std::fmin(e, f));
    }
  }
}

// The band of max= for the current lengths: cells lo[r] ... hi[r] of row r
// (1 ... m), each row non-empty and joined to the row before, the last row
// reaching column n.
void band_rows() {
  SeqmState& s = seqm;
  const int m = s.m, n = s.n;
  const float C = static_cast<float>(m + 1), R = static_cast<float>(n + 1);
  // Half-width of the band as a fraction of the sequence length. For equal lengths it comes to
  // about max / (m + 1), that is max columns on each side: with m = n = 9 and max=2 row 5 covers
  // columns 3 to 7.
  const float b = static_cast<float>(s.band) * ((C / R + R / C) / std::sqrt(C * C + R * R)) / 1.4142f;
  int phi = n;  // row 0 is complete
  for (int r = 1; r <= m; r++) {
    const float f = static_cast<float>(r) / C;
    const float lower = (f - b) * R, upper = (f + b) * R;
    int e = lower <= 1 ? 0 : static_cast<int>(lower);
    int end = upper >= R ? n : static_cast<int>(upper);
    int lo = e + 1, hi = end;
    if (lo > n) lo = n;
    // If n is much larger than m, the centre moves several columns per row and bands could lose
    // touch. Starting at most one column after the end of the previous row keeps the diagonal step
    // into lo open.
    if (lo > phi + 1) lo = phi + 1;
    if (hi < lo) hi = lo;
    if (hi > n) hi = n;
    if (r == m) hi = n;
    s.lo[static_cast<std::size_t>(r)] = lo;
    s.hi[static_cast<std::size_t>(r)] = hi;
    phi = hi;
  }
}

}  // namespace

// Needs the costs, the boundaries and sequences with lengths from 1 to L. The matrices keep the
// result until the next call, and seqm_cell, seqm_tdist and seqm_palign read it from there.
float seqm_dp() {
  SeqmState& s = seqm;
  if (s.affine) {
    dp_affine();
  } else if (s.band >= 1) {
    band_rows();
    dp_position(true);
  } else {
    dp_position(false);
  }
  return s.D[static_cast<std::size_t>(s.m) * s.W + s.n];
}

float seqm_cell(int r, int c) {
  const SeqmState& s = seqm;
  // Stored values outside the band may stem from an earlier alignment, so they are not returned.
  // Row 0 and column 0 are boundaries and are valid with any band.
  if (s.band >= 1 && !s.affine && r > 0 && c > 0 &&
      (c < s.lo[static_cast<std::size_t>(r)] || c > s.hi[static_cast<std::size_t>(r)]))
    return kInf;
  return s.D[static_cast<std::size_t>(r) * s.W + c];
}

// Entry j compares the first j elements of both sequences; once the shorter one is used up, it is
// compared in full with a growing part of the longer. For m = 2, n = 4 and L = 5 the cells are (1,
// 1), (2, 2), (2, 3), (2, 4), then -1 as filler. The last cell before the filler is the total
// distance.
void seqm_tdist(std::FILE* fp) {
  const SeqmState& s = seqm;
  const char* f = par.tfmt_str.c_str();
  const int m = s.m, n = s.n, k = imin(m, n);
  auto d = [](int r, int c) { return static_cast<double>(seqm_cell(r, c)); };
  int written = 0;
  for (int j = 1; j <= k; j++, written++) std::fprintf(fp, f, d(j, j));
  if (m > k)
    for (int j = k + 1; j <= m; j++, written++) std::fprintf(fp, f, d(j, n));
  else if (n > k)
    for (int j = k + 1; j <= n; j++, written++) std::fprintf(fp, f, d(m, j));
  for (; written < s.L; written++) std::fprintf(fp, f, -1.0);
}

// Walks back from cell (m, n) and recovers each step by checking which neighbour explains the
// distance: deletion first, then insertion, otherwise the diagonal. The comparison of whole
// numbers relies on the default costs, with which the distances are integers. For A = 0 1 and B =
// 1 neither indel explains D(2, 1) = 1, so the diagonal is taken and state 1 is collected.
void seqm_palign(std::FILE* fp) {
  SeqmState& s = seqm;
  const float* c = s.c.data();
  auto d = [](int r, int col) { return seqm_cell(r, col); };
  auto tr = [](float x) { return static_cast<long>(x); };
  // The common elements, collected backwards and written in sequence order.
  std::int32_t* path = s.path.data();
  int len = 0;
  int a = s.m - 1, i = s.n - 1;
  // When one sequence is used up, the rest of the other consists of indels and adds nothing to the
  // path. The path is thus no longer than the shorter sequence and fits into its L elements.
  while (a >= 0 && i >= 0) {
    if (tr(c[a] + d(a, i + 1)) == tr(d(a + 1, i + 1))) {
      a--;
    } else if (tr(d(a + 1, i + 1)) != tr(d(a + 1, i) + c[i])) {
      if (s.A[static_cast<std::size_t>(a)] == s.B[static_cast<std::size_t>(i)])
        path[len++] = s.A[static_cast<std::size_t>(a)];
      a--;
      i--;
    } else {
      i--;
    }
  }
  const BookedVec<std::int16_t>& list = seq_tab.space[s.slot].list;
  // The length and L states are written for any pair, with -1 after the last common state, so the
  // number of columns is constant.
  std::fprintf(fp, "%4d ", len);
  for (int k = len - 1; k >= 0; k--) std::fprintf(fp, "%2d ", list[static_cast<std::size_t>(path[k])]);
  for (int k = len; k < s.L; k++) std::fprintf(fp, "-1 ");
}
