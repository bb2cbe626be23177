// The walk shared by the parametric transition-rate likelihoods: episode
// pieces and their transitions, case weights, covariate values of a
// transition's parameters, and the additions of one piece's value,
// gradient, second derivatives and per-case gradient row into the
// objective interface.  Owns per-evaluation scratch (covariate values and
// gradient entries by parameter number), kept for the likelihoods of one
// translation unit each, and the pieces with their covariate values that
// a rate command keeps for all its evaluations.
#pragma once
#include <cstdint>

#include "core/params.h"
#include "data/datamatrix.h"
#include "data/dmcmd.h"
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
  BookedVec<double> w, z;
  BookedVec<std::int32_t> piece, npieces;
  BookedVec<float> zf;
  void clear() {
    pc.release();
    w.release();
    z.release();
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

// Builds the cache; false on a memory failure (nothing kept then).
bool cache_build();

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

}  // namespace ratefr
