// The walk shared by the parametric transition-rate likelihoods: episode
// pieces and their transitions, case weights, covariate values of a
// transition's parameters, and the additions of one piece's value,
// gradient, second derivatives and per-case gradient row into the
// objective interface.  Owns per-evaluation scratch (covariate values and
// gradient entries by parameter number), kept for the likelihoods of one
// translation unit each, and the pieces with their covariate values that
// a rate command keeps for all its evaluations.
#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "core/params.h"
#include "data/datamatrix.h"
#include "data/dmcmd.h"
#include "expr/specfn.h"
#include "ehist/episode.h"
#include "ehist/rate.h"
#include "matrix/mpres.h"
#include "matrix/mxtab.h"
#include "numeric/minimize.h"

namespace ratefr {

// Parameters never exceed RATE_MAXPAR; two slots to spare for 1-based
// indexing and the end mark.
constexpr int kMaxPar = RATE_MAXPAR + 2;

// One piece of an episode: its number (from 1) among the npieces of the
// episode; s0 is the start of the whole episode (the first piece's start),
// split 1 when the episode was cut into pieces.
struct Piece {
  int cs, sn, org, des;
  double s, t, w;
  int piece, npieces;
  double s0;
  int split;
};

inline double case_weight(int cs) {
  return cwt_var >= 0 ? dm_getval(cwt_var, cs) * cwt_factor : 1.0;
}

// Parameters [first, end) of transition k.
inline int block_end(int k) { return k + 1 < ep_ntrans ? PIdxPtr[k + 1] : min_npar + 1; }

// The packed strict lower triangle entry (i, j), i > j.
inline double& hlow(int i, int j) {
  return obj_hlow[static_cast<std::int64_t>(i - 1) * (i - 2) / 2 + j];
}

// The mpgrad matrix when per-case gradient rows are asked for and the
// current row exists, else nullptr.
inline double* casegrad_row(int* cols) {
  if (!obj_casegrad || par.mpgrad_set != 1 || mpgrad_slot < 0) return nullptr;
  if (obj_case >= mpgrad_rows) return nullptr;
  *cols = mpgrad_cols;
  return mx_data(mpgrad_slot);
}

// Adds the gradient g[p0 .. p1) into obj_g and, with per-case rows,
// stores it into row obj_case of mpgrad with the v= variables.
inline void put_gradient(const double* g, int p0, int p1, int cs) {
  for (int i = p0; i < p1; i++) obj_g[i] += g[i];
  int cols = 0;
  double* d = casegrad_row(&cols);
  if (!d) return;
  const std::int64_t row = static_cast<std::int64_t>(obj_case) * cols;
  for (int i = p0; i < p1 && i <= cols; i++) d[row + i] = g[i];
  if (par.mpgrad_vn > 0) mp_putvar(obj_case, cols, d, par.mpgrad_vn, par.mpgrad_v.data(), cs);
}

// The v= values of a per-case row when no gradient is asked for.
inline void put_casevars(int cs) {
  if (!obj_casegrad || par.mpgrad_vn <= 0) return;
  int cols = 0;
  if (double* d = casegrad_row(&cols))
    mp_putvar(obj_case, cols, d, par.mpgrad_vn, par.mpgrad_v.data(), cs);
}

// Index of the first transition of the piece's (spell, origin), -1 when
// there is none.
inline int first_transition(int sn, int org) {
  if (sn < 1 || org < 0 || org >= ep_norg) return -1;
  const std::size_t pos = static_cast<std::size_t>(sn - 1) * ep_norg + org;
  if (pos >= TranPtr.size()) return -1;
  return TranPtr[pos];
}

// Number of the current walk: raised at the start of every walk, so that
// what a walk keeps about the parameter layout is not taken over by the
// next one.
inline std::uint64_t walk_gen = 0;

// The pieces of the episodes that have a transition, in the order of the
// walk, and the covariate values of the parameters of each of their
// transitions (one block per piece and transition, in that order), built
// once for the rate command between rate_frame_prepare and
// rate_frame_release when no episode variable is defined (the values are
// then fixed).  A piece keeps its case, spell, states and times; its
// weight only under case weights, its number and count only when some
// episode is split;
// the covariate values are kept as floats when every one of them is a
// float (as from float columns), else as doubles.  While the walk visits a
// piece from them, cur_z or cur_zf points to the block of the transition
// being visited (parameter p0 first), else both are nullptr and the values
// are read from the data matrix.
struct CachedPiece {
  std::int32_t cs, sn, org, des;
  double s, t;
};
struct PieceCache {
  bool built = false;
  std::int64_t n = 0;
  BookedVec<CachedPiece> pc;
  // lt: log t of each piece for the models that take it (see
  // logt_model), NaN where t < 1e-152.
  BookedVec<double> w, z, lt;
  BookedVec<std::int32_t> piece, npieces;
  BookedVec<float> zf;
  void clear() {
    pc.release();
    w.release();
    z.release();
    lt.release();
    zf.release();
    piece.release();
    npieces.release();
    n = 0;
    built = false;
  }
};
extern PieceCache piece_cache;
extern const double* cur_z;
extern const float* cur_zf;

// The accumulators of one transition's parameter block for the walk over
// the kept pieces (see walk_kept): its first parameter p0, its np
// parameters in nr runs of one letter each (start rs[a] and letter rl[a] of
// run a, relative to p0), its destination state, and, while a walk adds into
// them, the gradient g (np entries) and the second derivatives h (np rows
// ld apart, ld even and > np; the lower triangle with the diagonal used),
// which hold the
// objective interface's values at the start of the walk and go back there
// at its end.  The additions into each entry come in the order of the
// pieces, as when they go into the interface piece by piece.
struct BlockAcc {
  int p0 = 0, np = 0, ld = 0, nr = 0, des = 0;
  int rs[5] = {}, rl[4] = {};
  double* g = nullptr;
  double* h = nullptr;
  // kept_add for request levels 1 and 2, kept_prep for float and double
  // covariate values.
  void (*add1)(BlockAcc&, const double*, double, const double*, const double (*)[5]) = nullptr;
  void (*add2)(BlockAcc&, const double*, double, const double*, const double (*)[5]) = nullptr;
  void (*prepf)(const BlockAcc&, const float*, const double*, double*, double*) = nullptr;
  void (*prepd)(const BlockAcc&, const double*, const double*, double*, double*) = nullptr;
};
struct KeptAcc {
  // False when some block has a letter in more than one run: the walk
  // then goes piece by piece through the interface.
  bool ok = false;
  BookedVec<BlockAcc> blk;
  BookedVec<double> buf;
  // The first transition and the number of transitions of a (spell,
  // origin), indexed as TranPtr.
  BookedVec<std::int32_t> tfirst, tcount;
  void clear() {
    blk.release();
    buf.release();
    tfirst.release();
    tcount.release();
    ok = false;
  }
};
extern KeptAcc kept_acc;

// Builds the cache; false on a memory failure (nothing kept then).
bool cache_build();

// Whether model m takes the log of the ending time of every piece.
inline bool logt_model(int m) {
  return m == 7 || m == 8 || m == 9 || m == 10 || m == 12 || m == 13 || m == 14;
}

// The ending time of the piece that walk_kept visits and its log, kept
// from the evaluations before (t NaN outside such a walk).
struct TimeLog {
  double t = __builtin_nan(""), lt = 0;
};
inline TimeLog cur_time;

// log u as sf_log(u) and as std::log(u) give it: the kept log when u is
// the ending time of the piece being visited (kept only where both agree).
inline double sf_log_time(double u) { return u == cur_time.t ? cur_time.lt : sf_log(u); }
inline double log_time(double u) { return u == cur_time.t ? cur_time.lt : std::log(u); }

// The covariate value of parameter i of the transition being visited,
// whose block starts at p0, in case cs (1 for a constant).
inline double covariate(int i, int p0, int cs) {
  if (cur_zf) return cur_zf[i - p0];
  if (cur_z) return cur_z[i - p0];
  const int code = PIdx[i];
  return code > 0 ? dm_getval(code - 1, cs) : 1.0;
}

// Visits every piece of the episode data and its transitions, calling
// g(piece, k) (obj_case counts them).
template <class G>
void walk_episodes(G&& g) {
  obj_case = 0;
  Piece pc{};
  ep_next(1, &pc.cs, &pc.sn, &pc.org, &pc.des, &pc.s, &pc.t, &pc.piece, &pc.npieces);
  while (ep_next(0, &pc.cs, &pc.sn, &pc.org, &pc.des, &pc.s, &pc.t, &pc.piece, &pc.npieces)) {
    if (pc.piece <= 1) pc.s0 = pc.s;
    pc.split = pc.npieces > 1;
    pc.w = case_weight(pc.cs);
    const int k0 = first_transition(pc.sn, pc.org);
    if (k0 < 0) continue;
    for (int k = k0; k < ep_ntrans && SnTran1[k] == pc.sn && OrgTran1[k] == pc.org; k++) {
      g(pc, k);
      obj_case++;
    }
  }
}

// Walks the kept pieces with covariate blocks of type T.
template <class T, class F>
void walk_cache(F&& f, const T* z, const T*& cur) {
  const PieceCache& c = piece_cache;
  obj_case = 0;
  Piece pc{};
  pc.piece = pc.npieces = 1;
  const bool weights = !c.w.empty(), pieces = !c.piece.empty();
  for (std::int64_t q = 0; q < c.n; q++) {
    const CachedPiece& cp = c.pc[static_cast<std::size_t>(q)];
    pc.cs = cp.cs;
    pc.sn = cp.sn;
    pc.org = cp.org;
    pc.des = cp.des;
    pc.s = cp.s;
    pc.t = cp.t;
    if (pieces) {
      pc.piece = c.piece[static_cast<std::size_t>(q)];
      pc.npieces = c.npieces[static_cast<std::size_t>(q)];
    }
    if (pc.piece <= 1) pc.s0 = pc.s;
    pc.split = pc.npieces > 1;
    pc.w = weights ? c.w[static_cast<std::size_t>(q)] : 1.0;
    const int k0 = first_transition(pc.sn, pc.org);
    for (int k = k0; k < ep_ntrans && SnTran1[k] == pc.sn && OrgTran1[k] == pc.org; k++) {
      cur = z;
      f(pc, k);
      z += block_end(k) - PIdxPtr[k];
      obj_case++;
    }
  }
  cur = nullptr;
}

// Walks all pieces and their transitions, calling f(piece, k): from the
// cache when it is built, else from the episode data.
template <class F>
void walk(F&& f) {
  walk_gen++;
  if (!piece_cache.built)
    walk_episodes(f);
  else if (!piece_cache.zf.empty())
    walk_cache(f, piece_cache.zf.data(), cur_zf);
  else
    walk_cache(f, piece_cache.z.data(), cur_z);
}

// Reads the covariate values of parameters [p0, p1) in the case into z.
inline void read_covariates(double* z, int p0, int p1, int cs) {
  for (int i = p0; i < p1; i++) z[i] = covariate(i, p0, cs);
}

// The runs of letters of the parameter block last added (see add_piece),
// valid for the walk of number gen.
struct BlockRuns {
  static constexpr int kRuns = 8;
  std::uint64_t gen = 0;
  int p0 = -1, p1 = -1, nr = 0;
  int rs[kRuns + 1] = {}, rl[kRuns] = {};
};
inline BlockRuns block_runs;

// Adds one piece's contribution ll with its derivatives by letter,
// d1[L] and d2[L][M] (L, M = 1 ... 4 for A ... D), over the parameters
// [p0, p1) whose covariate values are z: value, gradient (and its per-case
// row) and second derivatives as the objective interface asks.  g is
// scratch of the parameter count.
inline void add_piece(const Piece& pc, int p0, int p1, const double* z, double* g, double ll,
                      const double d1[5], const double d2[5][5]) {
  const double w = pc.w;
  if (obj_func) obj_value += w * ll;
  if (!obj_grad && !obj_sec) {
    put_casevars(pc.cs);
    return;
  }
  // The block's letters are consecutive runs of parameters: start rs[a]
  // and letter rl[a] of run a, so that the loops below need no lookup per
  // entry.  They stay the same for the pieces of one block during a walk.
  BlockRuns& br = block_runs;
  if (br.gen != walk_gen || br.p0 != p0 || br.p1 != p1) {
    br.gen = walk_gen;
    br.p0 = p0;
    br.p1 = p1;
    br.nr = 0;
    br.rs[0] = p0;
    for (int i = p0; i < p1 && br.nr < BlockRuns::kRuns;) {
      br.rs[br.nr] = i;
      br.rl[br.nr] = PIdxM[i];
      while (i < p1 && PIdxM[i] == br.rl[br.nr]) i++;
      br.nr++;
      br.rs[br.nr] = i;
    }
    if (br.rs[br.nr] != p1) br.nr = 0;  // more runs than letters: entry by entry below
  }
  const int nr = br.nr;
  const int* const rs = br.rs;
  const int* const rl = br.rl;
  if (obj_grad) {
    if (nr > 0)
      for (int a = 0; a < nr; a++) {
        const double c = w * d1[rl[a]];
        for (int i = rs[a]; i < rs[a + 1]; i++) g[i] = c * z[i];
      }
    else
      for (int i = p0; i < p1; i++) g[i] = w * d1[PIdxM[i]] * z[i];
    put_gradient(g, p0, p1, pc.cs);
  } else {
    put_casevars(pc.cs);
  }
  if (!obj_sec) return;
  double* const hdiag = obj_hdiag;
  if (nr == 0) {
    for (int i = p0; i < p1; i++) {
      const double wi = w * z[i];
      const double* row = d2[PIdxM[i]];
      double* hrow = &hlow(i, 0);
      for (int j = p0; j < i; j++) hrow[j] += wi * row[PIdxM[j]] * z[j];
      hdiag[i] += wi * row[PIdxM[i]] * z[i];
    }
    return;
  }
  for (int a = 0; a < nr; a++) {
    const double* row = d2[rl[a]];
    const int ia = rs[a], ie = rs[a + 1];
    for (int i = ia; i < ie; i++) {
      const double wi = w * z[i];
      double* __restrict hrow = &hlow(i, 0);
      for (int b = 0; b < a; b++) {
        const double c = wi * row[rl[b]];
        const int jb = rs[b], je = rs[b + 1];
        for (int j = jb; j < je; j++) hrow[j] += c * z[j];
      }
      const double c = wi * row[rl[a]];
      for (int j = ia; j < i; j++) hrow[j] += c * z[j];
      hdiag[i] += c * z[i];
    }
  }
}

// Whether walk_kept can serve the request: the pieces are kept, every
// block has one run per letter, and no per-case gradient rows are asked
// for.
inline bool kept_walk_ok() { return piece_cache.built && kept_acc.ok && !obj_casegrad; }

// Copies the gradient (need >= 1) and second derivatives (need >= 2) of
// every block between the objective interface and the accumulators:
// to = true into the accumulators.
inline void kept_move(int need, bool to) {
  if (need < 1) return;
  for (BlockAcc& b : kept_acc.blk) {
    for (int i = 0; i < b.np; i++) {
      double& o = obj_g[b.p0 + i];
      if (to)
        b.g[i] = o;
      else
        o = b.g[i];
    }
    if (need < 2) continue;
    for (int i = 0; i < b.np; i++) {
      double* hr = b.h + static_cast<std::int64_t>(i) * b.ld;
      for (int j = 0; j <= i; j++) {
        double& o = j == i ? obj_hdiag[b.p0 + i] : hlow(b.p0 + i, b.p0 + j);
        if (to)
          hr[j] = o;
        else
          o = hr[j];
      }
    }
  }
}

// Two doubles at a time: the same products and sums as one at a time.
typedef double Pair __attribute__((vector_size(16)));
inline Pair pair_at(const double* p) {
  Pair v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void pair_put(double* p, Pair v) { std::memcpy(p, &v, sizeof v); }

// y[j] += c*x[j] for j in [j0, j1).
inline void axpy_run(double* __restrict y, const double* __restrict x, double c, int j0, int j1) {
  const Pair cv = {c, c};
  int j = j0;
  for (; j + 2 <= j1; j += 2) pair_put(y + j, pair_at(y + j) + cv * pair_at(x + j));
  if (j < j1) y[j] += c * x[j];
}
// y[j] += c*x[j] for j in [j0, j1], and possibly at j1 + 1 too, which must
// be writable scratch (x readable there).
inline void axpy_pad(double* __restrict y, const double* __restrict x, double c, int j0, int j1) {
  const Pair cv = {c, c};
  for (int j = j0; j <= j1; j += 2) pair_put(y + j, pair_at(y + j) + cv * pair_at(x + j));
}

// y[j] += c*x[j] for j in [0, N), N known here.
template <int N>
inline void axpy_n(double* __restrict y, const double* __restrict x, double c) {
  const Pair cv = {c, c};
#pragma GCC unroll 16
  for (int j = 0; j + 2 <= N; j += 2) pair_put(y + j, pair_at(y + j) + cv * pair_at(x + j));
  if (N % 2) y[N - 1] += c * x[N - 1];
}

// y[j] += c*x[j] over the first run of block b, of length NA when that is
// known here (NA > 0).
template <int NA>
inline void axpy_first(double* __restrict y, const double* __restrict x, double c, const BlockAcc& b) {
  if (NA > 0)
    axpy_n<NA>(y, x, c);
  else
    axpy_run(y, x, c, 0, b.rs[1]);
}

// Adds one piece's gradient and second derivatives by letter, d1[L] and
// d2[L][M], with weight w and covariate values z (from the block's first
// parameter, one more entry readable) into the block's accumulators, with
// the same products as add_piece; the rows of h are b.ld apart, more than
// np, so that the entry past the diagonal is scratch.  NA > 0 is the
// length of the first run, known here so that the loops over it unroll;
// 0 for any.
template <int NEED, int NA, bool S>
void kept_add(BlockAcc& b, const double* __restrict z, double w, const double d1[5],
              const double d2[5][5]) {
  const int nr = b.nr;
  if (nr == 0) return;
  if (NEED >= 1) {
    double* __restrict g = b.g;
    axpy_first<NA>(g, z, w * d1[b.rl[0]], b);
    for (int a = 1; a < nr; a++) {
      const int i = b.rs[a];
      if (S)
        g[i] += w * d1[b.rl[a]] * z[i];
      else
        axpy_run(g, z, w * d1[b.rl[a]], i, b.rs[a + 1]);
    }
  }
  if (NEED < 2) return;
  const std::int64_t ld = b.ld;
  double* __restrict h = b.h;
  // The first run's triangle.
  const double* row = d2[b.rl[0]];
  const double d00 = row[b.rl[0]];
  if (NA > 0) {
#pragma GCC unroll 16
    for (int i = 0; i < NA; i++) {
      const Pair cv = {w * z[i] * d00, w * z[i] * d00};
      double* __restrict hr = h + i * ld;
#pragma GCC unroll 16
      for (int j = 0; j <= i; j += 2) pair_put(hr + j, pair_at(hr + j) + cv * pair_at(z + j));
    }
  } else {
    for (int i = 0; i < b.rs[1]; i++) axpy_pad(h + i * ld, z, w * z[i] * d00, 0, i);
  }
  for (int a = 1; a < nr; a++) {
    row = d2[b.rl[a]];
    const int ia = b.rs[a];
    if (S) {
      // A run of one parameter: one row, one entry for each earlier run
      // but the first.
      const double wi = w * z[ia];
      double* __restrict hr = h + ia * ld;
      axpy_first<NA>(hr, z, wi * row[b.rl[0]], b);
      for (int r = 1; r < a; r++) {
        const int j = b.rs[r];
        hr[j] += wi * row[b.rl[r]] * z[j];
      }
      hr[ia] += wi * row[b.rl[a]] * z[ia];
      continue;
    }
    const int ie = b.rs[a + 1];
    for (int i = ia; i < ie; i++) {
      const double wi = w * z[i];
      double* __restrict hr = h + i * ld;
      axpy_first<NA>(hr, z, wi * row[b.rl[0]], b);
      for (int r = 1; r < a; r++) axpy_run(hr, z, wi * row[b.rl[r]], b.rs[r], b.rs[r + 1]);
      axpy_pad(hr, z, wi * row[b.rl[a]], ia, i);
    }
  }
}

// Copies a piece's covariate values z of block b into zd (as doubles, and
// 0 at zd[np]) and forms the linear predictors eta[L] with the parameters
// xb (from the block's first parameter): one running sum per letter in
// the order of its parameters, from 0.  NA and S as for kept_add.
template <class T, int NA, bool S>
void kept_prep(const BlockAcc& b, const T* __restrict z, const double* __restrict xb,
               double* __restrict zd, double* __restrict eta) {
  for (int L = 0; L < 5; L++) eta[L] = 0;
  if (b.nr == 0) {
    zd[0] = 0;
    return;
  }
  int a = 0;
  if (NA > 0) {
#pragma GCC unroll 16
    for (int i = 0; i < NA; i++) zd[i] = z[i];
    double acc = 0;
#pragma GCC unroll 16
    for (int i = 0; i < NA; i++) acc += xb[i] * zd[i];
    eta[b.rl[0]] = acc;
    a = 1;
  }
  for (; a < b.nr; a++) {
    double acc = 0;
    if (S) {
      const int i = b.rs[a];
      const double zi = z[i];
      zd[i] = zi;
      acc += xb[i] * zi;
    } else {
      for (int i = b.rs[a]; i < b.rs[a + 1]; i++) {
        const double zi = z[i];
        zd[i] = zi;
        acc += xb[i] * zi;
      }
    }
    eta[b.rl[a]] = acc;
  }
  zd[b.np] = 0;
}

// The kernels of kept_add for request levels 1 and 2 and of kept_prep by
// the length of a block's first run, 0 ... kMaxNA (0: any), and whether
// the other runs have one parameter each (S, for NA > 0).
using KeptAddFn = void (*)(BlockAcc&, const double*, double, const double*, const double (*)[5]);
template <class T>
using KeptPrepFn = void (*)(const BlockAcc&, const T*, const double*, double*, double*);
constexpr int kMaxNA = 16;
template <int NEED, bool S, std::size_t... I>
constexpr auto kept_table(std::index_sequence<I...>) {
  return std::array<KeptAddFn, sizeof...(I)>{
      &kept_add<NEED, static_cast<int>(I), S && I != 0>...};
}
template <class T, bool S, std::size_t... I>
constexpr auto prep_table(std::index_sequence<I...>) {
  return std::array<KeptPrepFn<T>, sizeof...(I)>{
      &kept_prep<T, static_cast<int>(I), S && I != 0>...};
}
using KeptSeq = std::make_index_sequence<kMaxNA + 1>;
inline constexpr auto kKeptAdd1 = kept_table<1, false>(KeptSeq());
inline constexpr auto kKeptAdd2 = kept_table<2, false>(KeptSeq());
inline constexpr auto kKeptAdd1S = kept_table<1, true>(KeptSeq());
inline constexpr auto kKeptAdd2S = kept_table<2, true>(KeptSeq());
inline constexpr auto kKeptPrepF = prep_table<float, false>(KeptSeq());
inline constexpr auto kKeptPrepD = prep_table<double, false>(KeptSeq());
inline constexpr auto kKeptPrepFS = prep_table<float, true>(KeptSeq());
inline constexpr auto kKeptPrepDS = prep_table<double, true>(KeptSeq());

// A visit of the kept walk as walk_kept_pairs hands it over: the piece,
// the transition's block, the piece's weight, its ending time and log as
// cur_time holds them while the piece is visited, and the linear
// predictors.
struct KeptVisit {
  const CachedPiece* cp;
  BlockAcc* b;
  double w;
  TimeLog tl;
  double eta[5];
};

// The walk of walk_kept over covariate blocks of type T for request level
// NEED: B = 1 visit by visit through f; B = 2 (walk_kept_pairs) two visits
// at a time through f2(need, v, ll, d1, d2) (v[0] the earlier; ll[i],
// d1[i], d2[i] its results) and a last odd one through f.  The values and
// derivatives are added in the order of the visits either way.
template <class T, int NEED, int B, class F, class F2>
void walk_kept_t(F& f, F2& f2, const T* z) {
  const PieceCache& c = piece_cache;
  BlockAcc* const blk = kept_acc.blk.data();
  const double* const x = obj_x;
  const bool value = obj_func != 0;
  const bool weights = !c.w.empty();
  double val = obj_value;
  std::int64_t visits = 0;
  double zd[B][kMaxPar + 1];
  KeptVisit v[B];
  int nv = 0;
  const double* const lts = c.lt.empty() ? nullptr : c.lt.data();
  const std::int32_t* const tfirst = kept_acc.tfirst.data();
  const std::int32_t* const tcount = kept_acc.tcount.data();
  const std::int64_t norg = ep_norg;
  for (std::int64_t q = 0; q < c.n; q++) {
    const CachedPiece& cp = c.pc[static_cast<std::size_t>(q)];
    const double w = weights ? c.w[static_cast<std::size_t>(q)] : 1.0;
    const std::int64_t pos = (cp.sn - 1) * norg + cp.org;
    const int k0 = tfirst[pos], k1 = k0 + tcount[pos];
    if (lts) {
      const double lt = lts[q];
      cur_time.t = lt == lt ? cp.t : __builtin_nan("");
      cur_time.lt = lt;
    }
    for (int k = k0; k < k1; k++) {
      BlockAcc& b = blk[k];
      if constexpr (B == 1) {
        double eta[5];
        if constexpr (std::is_same_v<T, float>)
          b.prepf(b, z, x + b.p0, zd[0], eta);
        else
          b.prepd(b, z, x + b.p0, zd[0], eta);
        z += b.np;
        double ll, d1[5], d2[5][5];
        f(std::integral_constant<int, NEED>(), cp, b, eta, ll, d1, d2);
        if (value) val += w * ll;
        if (NEED == 1) b.add1(b, zd[0], w, d1, d2);
        if (NEED == 2) b.add2(b, zd[0], w, d1, d2);
        visits++;
      } else {
        KeptVisit& vi = v[nv];
        if constexpr (std::is_same_v<T, float>)
          b.prepf(b, z, x + b.p0, zd[nv], vi.eta);
        else
          b.prepd(b, z, x + b.p0, zd[nv], vi.eta);
        z += b.np;
        vi.cp = &cp;
        vi.b = &b;
        vi.w = w;
        vi.tl = cur_time;
        if (++nv < 2) continue;
        double ll[2], d1[2][5], d2[2][5][5];
        f2(std::integral_constant<int, NEED>(), static_cast<const KeptVisit*>(v), ll, d1, d2);
        for (int i = 0; i < 2; i++) {
          if (value) val += v[i].w * ll[i];
          if (NEED == 1) v[i].b->add1(*v[i].b, zd[i], v[i].w, d1[i], d2[i]);
          if (NEED == 2) v[i].b->add2(*v[i].b, zd[i], v[i].w, d1[i], d2[i]);
        }
        visits += 2;
        nv = 0;
      }
    }
  }
  if (B == 2 && nv == 1) {
    double ll, d1[5], d2[5][5];
    cur_time = v[0].tl;
    f(std::integral_constant<int, NEED>(), *v[0].cp, *v[0].b, v[0].eta, ll, d1, d2);
    if (value) val += v[0].w * ll;
    if (NEED == 1) v[0].b->add1(*v[0].b, zd[0], v[0].w, d1, d2);
    if (NEED == 2) v[0].b->add2(*v[0].b, zd[0], v[0].w, d1, d2);
    visits++;
  }
  cur_time.t = __builtin_nan("");
  obj_value = val;
  obj_case = static_cast<int>(visits);
}

// walk_kept and walk_kept_pairs by the request level and the type of the
// kept covariate values.
template <int B, class F, class F2>
void walk_kept_b(F& f, F2& f2) {
  walk_gen++;
  const int need = obj_sec ? 2 : obj_grad ? 1 : 0;
  kept_move(need, true);
  const bool fl = !piece_cache.zf.empty();
  if (need == 2) {
    if (fl)
      walk_kept_t<float, 2, B>(f, f2, piece_cache.zf.data());
    else
      walk_kept_t<double, 2, B>(f, f2, piece_cache.z.data());
  } else if (need == 1) {
    if (fl)
      walk_kept_t<float, 1, B>(f, f2, piece_cache.zf.data());
    else
      walk_kept_t<double, 1, B>(f, f2, piece_cache.z.data());
  } else {
    if (fl)
      walk_kept_t<float, 0, B>(f, f2, piece_cache.zf.data());
    else
      walk_kept_t<double, 0, B>(f, f2, piece_cache.z.data());
  }
  kept_move(need, false);
}

// Walks the kept pieces and their transitions for an evaluation (mode 0)
// when kept_walk_ok(): f(need, piece, block, eta, ll, d1, d2) gives the
// contribution ll of the piece and transition with the linear predictors
// eta[L] (L = 1 ... 4 for A ... D) and its derivatives by letter, d1[L]
// and d2[L][M] for the block's letters as the request level need (a
// std::integral_constant, 0 value, 1 gradient, 2 second derivatives)
// asks; the value, gradient and second derivatives are added as add_piece
// adds them.
template <class F>
void walk_kept(F&& f) {
  walk_kept_b<1>(f, f);
}

// walk_kept for a model that forms two visits at once: f2(need, v, ll,
// d1, d2) gives the results of f for the visits v[0] and v[1] (see
// walk_kept_t), so that the two pieces' work can go side by side.
template <class F, class F2>
void walk_kept_pairs(F&& f, F2&& f2) {
  walk_kept_b<2>(f, f2);
}

}  // namespace ratefr
