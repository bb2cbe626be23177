// Interval branch and bound (igmin), its summary, the inclusions of the
// interval-data statistics, and the commands gmin and range.
#include "numeric/igmin.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/cmd.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/shared.h"
#include "expr/compile.h"
#include "expr/deriv.h"
#include "expr/ufunc.h"
#include "numeric/minimize.h"

// igm_x, igm_lo and igm_hi point at the second element of their vectors, so that igm_x - 1 is a
// valid base for routines that count from 1.
double* igm_x = nullptr;
double* igm_lo = nullptr;
double* igm_hi = nullptr;
// Box b occupies box_n consecutive elements of igm_blo and igm_bhi, starting at b * box_n. igm_flo
// and igm_fhi hold bounds of sign * f, so for a maximisation they are negated and exchanged
// against the bounds of f.
double* igm_blo = nullptr;
double* igm_bhi = nullptr;
double* igm_flo = nullptr;
double* igm_fhi = nullptr;
// Slot states: 0 free, -1 waiting to be bisected, 1 temporarily accepted, 2 finally accepted.
std::int16_t* igm_state = nullptr;
double igm_fbest = 0;
int igm_niter = 0, igm_nfev = 0, igm_nifev = 0, igm_nslots = 0, igm_maxused = 0;
// Threshold of the type 2 statistic in igm_ieval; it must be set before that type is evaluated.
double igm_xpoint = 0;

namespace {

// Parameter vectors (one element below index 0 for the 1-based callers)
// and the box list.
BookedVec<double> vx, vlo, vhi, bl, bh, fl, fh;
BookedVec<std::int16_t> st;
int box_n = 0, box_cap = 0;
// Sign of the run: the search minimises sign * f.
double sgn = 1.0;

}  // namespace

// Frees the old vectors first, so earlier contents and pointers are lost on each call. A zero flag
// or n just releases.
int igm_alloc(int n, int flag) {
  vx.release();
  vlo.release();
  vhi.release();
  igm_x = igm_lo = igm_hi = nullptr;
  if (flag == 0 || n <= 0) return 0;
  const std::size_t k = static_cast<std::size_t>(n) + 1;
  if (!vx.resize(k) || !vlo.resize(k) || !vhi.resize(k)) {
    vx.release();
    vlo.release();
    vhi.release();
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  igm_x = vx.data() + 1;
  igm_lo = vlo.data() + 1;
  igm_hi = vhi.data() + 1;
  return 0;
}

// Replaces the box list; the public pointers are set after all five vectors have been obtained.
// With a zero argument it releases everything, which the failure path uses to drop a partial
// allocation.
int igm_boxalloc(int nbox, int n) {
  bl.release();
  bh.release();
  fl.release();
  fh.release();
  st.release();
  igm_blo = igm_bhi = igm_flo = igm_fhi = nullptr;
  igm_state = nullptr;
  box_n = box_cap = 0;
  if (nbox <= 0 || n <= 0) return 0;
  const std::size_t cells = static_cast<std::size_t>(nbox) * static_cast<std::size_t>(n);
  if (!bl.resize(cells) || !bh.resize(cells) || !fl.resize(nbox) || !fh.resize(nbox) ||
      !st.resize(nbox)) {
    igm_boxalloc(0, 0);
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  igm_blo = bl.data();
  igm_bhi = bh.data();
  igm_flo = fl.data();
  igm_fhi = fh.data();
  igm_state = st.data();
  box_n = n;
  box_cap = nbox;
  return 0;
}

// The operands come by value, so the result may overwrite one of them, as the running sum in
// igm_ieval does.
int iv_add(double a, double b, double c, double d, double* lo, double* hi) {
  *lo = a + c;
  *hi = b + d;
  return 0;
}

int iv_sub(double a, double b, double c, double d, double* lo, double* hi) {
  *lo = a - d;
  *hi = b - c;
  return 0;
}

// The extremes of a product lie among the four endpoint products: [-1,2] * [3,4] gives -3, -4, 6
// and 8, hence [-4,8].
int iv_mul(double a, double b, double c, double d, double* lo, double* hi) {
  const double p[4] = {a * c, a * d, b * c, b * d};
  *lo = *hi = p[0];
  for (double v : p) {
    if (v < *lo) *lo = v;
    if (v > *hi) *hi = v;
  }
  return 0;
}

int iv_div(double a, double b, double c, double d, double* lo, double* hi) {
  // A divisor interval that touches or contains zero has no bounded quotient; lo and hi are then
  // left unset.
  if (c <= 0.0 && d >= 0.0) return -1;
  return iv_mul(a, b, 1.0 / d, 1.0 / c, lo, hi);
}

// Type 1 is the variance with divisor n, type 2 the share of the total that comes from values not
// above igm_xpoint. Without inclusion the point is read from lo alone, and no gradient is written.
// For type 1 the point (1,3) has mean 2 and gives 1.
int igm_ieval(int inclusion, int type, int n, const double* lo, const double* hi, double* rlo,
              double* rhi, int grad, double* glo, double* ghi) {
  if (type != 1 && type != 2) return -1;
  if (n <= 0) return -1;
  if (type == 1) {
    if (!inclusion) {
      double m = 0.0;
      for (int i = 0; i < n; i++) m += lo[i];
      m /= n;
      double s = 0.0;
      for (int i = 0; i < n; i++) s += (lo[i] - m) * (lo[i] - m);
      *rlo = *rhi = s / n;
      return 0;
    }
    double mlo = 0.0, mhi = 0.0;
    for (int i = 0; i < n; i++) {
      mlo += lo[i];
      mhi += hi[i];
    }
    mlo /= n;
    mhi /= n;
    double slo = 0.0, shi = 0.0;
    for (int i = 0; i < n; i++) {
      double dlo, dhi, plo, phi;
      iv_sub(lo[i], hi[i], mlo, mhi, &dlo, &dhi);
      // The product treats both factors as independent, so the square of [-1,2] becomes [-2,4]
      // rather than [0,4]: wider, but still an enclosure.
      iv_mul(dlo, dhi, dlo, dhi, &plo, &phi);
      iv_add(slo, shi, plo, phi, &slo, &shi);
      if (grad) {
        // The derivative of the variance is 2 (x_i - mean) / n, so its lower bound pairs the lower
        // value with the upper mean.
        glo[i] = 2.0 * (lo[i] - mhi) / n;
        ghi[i] = 2.0 * (hi[i] - mlo) / n;
      }
    }
    *rlo = slo / n;
    *rhi = shi / n;
    return 0;
  }
  const double x = igm_xpoint;
  if (!inclusion) {
    double num = 0.0, tot = 0.0;
    for (int i = 0; i < n; i++) {
      tot += lo[i];
      if (lo[i] <= x) num += lo[i];
    }
    // With a zero total the share is undefined.
    if (tot == 0.0) return -1;
    *rlo = *rhi = num / tot;
    return 0;
  }
  bool nonneg = true;
  for (int i = 0; i < n && nonneg; i++) nonneg = lo[i] >= 0.0;
  if (nonneg) {
    // N: the values up to x, M: those above x; S = N / (N + M) grows with N
    // and falls with M.
    double nlo = 0, nhi = 0, mlo = 0, mhi = 0;
    for (int i = 0; i < n; i++) {
      if (hi[i] <= x) {
        nlo += lo[i];
        nhi += hi[i];
      } else if (lo[i] <= x) {
        // This value may fall on either side of x, so it adds nothing to the lower sums. With x =
        // 10 and bounds [8,12] it adds 10 to nhi and 12 to mhi.
        nhi += x;
        mhi += hi[i];
      } else {
        mlo += lo[i];
        mhi += hi[i];
      }
    }
    // A value that may fall on either side is in both upper sums, so dhi can exceed the largest
    // possible total. That only widens the gradient bounds below.
    const double dlo = nlo + mlo, dhi = nhi + mhi;
    if (!(nlo + mhi > 0.0) || !(nhi + mlo > 0.0)) return -1;
    *rlo = nlo / (nlo + mhi);
    *rhi = nhi / (nhi + mlo);
    if (grad)
      for (int i = 0; i < n; i++) {
        // An interval around zero leaves the monotonicity test undecided; it stands wherever the
        // sign of the derivative is not established below.
        glo[i] = -1.0;
        ghi[i] = 1.0;
        // Raising a value below x changes S by M / (N+M)^2, which is positive; raising one above x
        // changes it by -N / (N+M)^2. The smallest numerator goes with the largest total, and the
        // reverse for the other bound.
        if (hi[i] <= x && mlo > 0.0 && dlo > 0.0) {
          glo[i] = mlo / (dhi * dhi);
          ghi[i] = mhi / (dlo * dlo);
        } else if (lo[i] > x && nlo > 0.0 && dlo > 0.0) {
          glo[i] = -nhi / (dlo * dlo);
          ghi[i] = -nlo / (dhi * dhi);
        }
      }
    return 0;
  }
  // Negative bounds: N per case is the hull of 0 (when the value may lie
  // above x) and [lo, min(hi, x)] (when it may lie at or below x).
  double nlo = 0, nhi = 0, tlo = 0, thi = 0;
  for (int i = 0; i < n; i++) {
    double a = 0, b = 0;
    bool any = false;
    if (hi[i] > x) any = true;
    if (lo[i] <= x) {
      const double top = hi[i] < x ? hi[i] : x;
      // When the value may also exceed x, the interval has to include 0. With x = 5, bounds [-2,8]
      // give [-2,5], and [1,8] give [0,5].
      if (any) {
        a = lo[i] < 0.0 ? lo[i] : 0.0;
        b = top > 0.0 ? top : 0.0;
      } else {
        a = lo[i];
        b = top;
      }
    }
    nlo += a;
    nhi += b;
    tlo += lo[i];
    thi += hi[i];
  }
  // Numerator and total are bounded independently, and the division fails when the total may be
  // zero.
  if (iv_div(nlo, nhi, tlo, thi, rlo, rhi) != 0) return -1;
  if (grad)
    for (int i = 0; i < n; i++) {
      glo[i] = -1.0;
      ghi[i] = 1.0;
    }
  return 0;
}

namespace {

// State shared by the steps of one igmin call. lo0 and hi0 point to the caller's arrays, which
// must stay unchanged during the run. glo and ghi are overwritten by each inclusion with gradient,
// so half reads them before evaluating again.
struct Run {
  int n = 0, type = 0;
  bool mono = false;
  const double* lo0 = nullptr;  // the initial box
  const double* hi0 = nullptr;
  BookedVec<double> mid, glo, ghi;
};

inline double* blo(int b) { return igm_blo + static_cast<std::int64_t>(b) * box_n; }
inline double* bhi(int b) { return igm_bhi + static_cast<std::int64_t>(b) * box_n; }

// The inclusion of sign * f over box b into its slot; with grad the
// gradient inclusion of sign * f.  0, or -2 after the message.
int include(Run& r, int b, bool grad, double* flo, double* fhi) {
  // For a maximisation the interval is negated and its ends exchanged: f in [2,5] becomes [-5,-2].
  // The gradient bounds are treated the same way, so the search code can assume minimisation
  // throughout.
  igm_nifev++;
  double lo = 0, hi = 0;
  double* gl = r.glo.data();
  double* gh = r.ghi.data();
  int rc;
  if (r.type == 0) {
    rc = uf_ieval(&lo, &hi, r.n, blo(b), bhi(b), grad ? 1 : 0, gl, gh);
    if (rc != 0) {
      msg_print("Error in evaluating inclusion function.\n");
      ex_eerror(rc);
      return -2;
    }
  } else if (igm_ieval(1, r.type, r.n, blo(b), bhi(b), &lo, &hi, grad ? 1 : 0, gl, gh) != 0) {
    msg_print("Error in evaluating inclusion function (typ %d).\n", r.type);
    return -2;
  }
  if (sgn > 0) {
    *flo = lo;
    *fhi = hi;
  } else {
    *flo = -hi;
    *fhi = -lo;
    if (grad)
      for (int i = 0; i < r.n; i++) {
        const double a = gl[i];
        gl[i] = -gh[i];
        gh[i] = -a;
      }
  }
  return 0;
}

// sign * f at the point p; 0 or -2 (with the message of *what*).
int point(Run& r, const double* p, double* f, bool start) {
  igm_nfev++;
  double lo = 0, hi = 0;
  if (r.type == 0) {
    // The point is passed as a box of zero width; the value used is the middle of the resulting
    // interval.
    int rc = uf_ieval(&lo, &hi, r.n, p, p, 0, nullptr, nullptr);
    if (rc != 0) {
      msg_print("%s", start ? "Error in function evaluation with starting values.\n"
                            : "Error in function evaluation.\n");
      ex_eerror(rc);
      return -2;
    }
    lo = 0.5 * (lo + hi);
  } else if (igm_ieval(0, r.type, r.n, p, p, &lo, &hi, 0, nullptr, nullptr) != 0) {
    msg_print("Error in evaluating function (typ %d).\n", r.type);
    return -2;
  }
  *f = sgn * lo;
  return 0;
}

// Lowest slot that may be free: every slot below it is in use.
int free_hint = 0;

// Lowering the hint keeps the rule that no free slot lies below it; freeing a slot without this
// could hide it from first_free.
void mark_free(int b) {
  igm_state[b] = 0;
  if (b < free_hint) free_hint = b;
}

// Returns the slot without claiming it: the same slot comes back until its state is set. -1 means
// the list is full.
int first_free() {
  for (int u = free_hint; u < box_cap; u++)
    if (igm_state[u] == 0) {
      free_hint = u;
      return u;
    }
  free_hint = box_cap;
  return -1;
}

// One half after the bisection: 0 or -2.
int half(Run& r, int b, int* h, double* fbest) {
  double flo = 0, fhi = 0;
  if (include(r, b, r.mono, &flo, &fhi) != 0) return -2;
  // Giving up the top slot also shortens the range scanned by igmin. Slots freed further down stay
  // inside it with state 0, so *h may be larger than needed but not too small.
  auto drop = [&]() {
    mark_free(b);
    if (b == *h - 1) (*h)--;
  };
  // Even the lowest possible value in this box exceeds a value already reached, so the minimum
  // cannot lie here.
  if (flo > *fbest) {
    drop();
    return 0;
  }
  igm_flo[b] = flo;
  igm_fhi[b] = fhi;
  // The function is nowhere above fhi in this box, so the minimum cannot exceed fhi either.
  if (fhi < *fbest) *fbest = fhi;
  // A box with a narrow enough function range is accepted and not bisected again. igmin has put
  // its own tolerance into par_keep for this test.
  if (std::fabs(fhi - flo) < par_keep.tolfd) igm_state[b] = 1;
  if (r.mono) {
    bool collapsed = false;
    double* lo = blo(b);
    double* hi = bhi(b);
    // A function rising in coordinate i has its minimum on the lower face. If that face is not on
    // the initial box, the neighbouring region holds lower values and the box goes; otherwise the
    // box shrinks to the face. With initial bounds [0,8], a rising function discards [4,8] and
    // reduces [0,4] to [0,0]. The exact comparison works because bounds are copied and bisection
    // changes one end.
    for (int i = 0; i < r.n; i++) {
      if (r.glo[i] > 0) {
        if (lo[i] != r.lo0[i]) {
          drop();
          return 0;
        }
        if (hi[i] != lo[i]) collapsed = true;
        hi[i] = lo[i];
      } else if (r.ghi[i] < 0) {
        if (hi[i] != r.hi0[i]) {
          drop();
          return 0;
        }
        if (lo[i] != hi[i]) collapsed = true;
        lo[i] = hi[i];
      }
    }
    if (collapsed) {
      // The shrunken box has tighter bounds, so it is evaluated again and may now be discarded. No
      // gradient is requested, since the test is done.
      if (include(r, b, false, &flo, &fhi) != 0) return -2;
      if (flo > *fbest) {
        drop();
        return 0;
      }
      igm_flo[b] = flo;
      igm_fhi[b] = fhi;
    }
  }
  double* m = r.mid.data();
  // The value at the midpoint is attained inside the box and can lower fbest, which lets igmin
  // discard more boxes.
  for (int i = 0; i < r.n; i++) m[i] = blo(b)[i] + 0.5 * (bhi(b)[i] - blo(b)[i]);
  double f = 0;
  if (point(r, m, &f, false) != 0) return -2;
  if (f < *fbest) *fbest = f;
  return 0;
}

// Starting at -1 lets a coordinate of zero width be chosen, and the strict comparison gives ties
// to the lowest index.
double widest(int b, int* at) {
  double w = -1.0;
  for (int i = 0; i < box_n; i++) {
    const double d = bhi(b)[i] - blo(b)[i];
    if (d > w) {
      w = d;
      *at = i;
    }
  }
  return w;
}

// Real bounds of the stored inclusion of slot b.
inline double real_lo(int b) { return sgn > 0 ? igm_flo[b] : -igm_fhi[b]; }
inline double real_hi(int b) { return sgn > 0 ? igm_fhi[b] : -igm_flo[b]; }

}  // namespace

// Best-first search: the waiting box with the lowest lower bound is split, and both halves are
// bounded, discarded or kept by half. Returns 0 when no box waits or mxit is reached, 1 when the
// box list is full, -1 for unsuitable storage or no memory, and -2 after an evaluation error.
int igmin(int maximise, int n, int nbox, const double* x, const double* lo, const double* hi,
          int mxit, double tolbw, double tolfd, double tolfe, int monotonicity, int type) {
  (void)tolfe;
  sgn = maximise ? -1.0 : 1.0;
  igm_niter = igm_nfev = igm_nifev = igm_nslots = igm_maxused = 0;
  // igm_boxalloc must have been called before with the same n and at least nbox boxes.
  if (!igm_state || box_cap < nbox || box_n != n) return -1;
  // Clearing the states lets one allocation serve several runs, as gmin_run does for its two
  // passes.
  for (int b = 0; b < box_cap; b++) igm_state[b] = 0;
  free_hint = 0;
  Run r;
  r.n = n;
  r.type = type;
  r.mono = monotonicity != 0;
  r.lo0 = lo;
  r.hi0 = hi;
  if (!r.mid.resize(n) || !r.glo.resize(n) || !r.ghi.resize(n)) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  const double saved_tolfd = par_keep.tolfd;
  // half reads the tolerance from par_keep, so the argument is placed there for the run. Every
  // return from here on must go through done to restore the old value.
  par_keep.tolfd = tolfd;
  auto done = [&](int rc) {
    par_keep.tolfd = saved_tolfd;
    return rc;
  };
  for (int i = 0; i < n; i++) {
    blo(0)[i] = lo[i];
    bhi(0)[i] = hi[i];
  }
  igm_state[0] = -1;
  double flo = 0, fhi = 0, fbest = 0;
  if (include(r, 0, false, &flo, &fhi) != 0) return done(-2);
  igm_flo[0] = flo;
  igm_fhi[0] = fhi;
  if (point(r, x, &fbest, true) != 0) return done(-2);
  // h is one past the highest slot that may be in use; scans stop there.
  int h = 1;
  igm_maxused = 1;
  min_errprintf("\n  Iter    Function Value       NBox  FCall  IFCall\n");
  int rc = 0;
  int k = 1;
  for (;; k++) {
    if (k > mxit) break;
    min_errprintf("%5d  %20.13e  %6d %6d %7d\n", k, sgn * fbest, h, igm_nfev, igm_nifev);
    int t = -1;
    for (int b = 0; b < h; b++) {
      if (igm_state[b] == 0) continue;
      // fbest may have fallen since this box was stored, so waiting and accepted boxes alike are
      // checked again.
      if (igm_flo[b] > fbest) {
        mark_free(b);
        continue;
      }
      if (igm_state[b] == -1 && (t < 0 || igm_flo[b] < igm_flo[t])) t = b;
    }
    if (t < 0) break;
    // The second half needs a slot of its own, so one is found before the box is changed.
    const int u = first_free();
    if (u < 0) {
      rc = 1;
      break;
    }
    if (u >= h) h = u + 1;
    if (h > igm_maxused) igm_maxused = h;
    int at = 0;
    const double w = widest(t, &at);
    // A box too narrow to split is accepted instead; slot u was not claimed and stays free.
    if (w <= tolbw) {
      igm_state[t] = 1;
      continue;
    }
    std::memcpy(blo(u), blo(t), sizeof(double) * static_cast<std::size_t>(n));
    std::memcpy(bhi(u), bhi(t), sizeof(double) * static_cast<std::size_t>(n));
    // The lower half stays in slot t and the upper half goes to u, with the cut as a common face:
    // [0,8] becomes [0,4] and [4,8].
    const double mid = blo(t)[at] + 0.5 * w;
    bhi(t)[at] = mid;
    blo(u)[at] = mid;
    igm_state[u] = -1;
    if (half(r, t, &h, &fbest) != 0 || half(r, u, &h, &fbest) != 0) {
      rc = -2;
      break;
    }
  }
  igm_nslots = h;
  igm_niter = k;
  igm_fbest = sgn * fbest;
  if (rc == 0 && min_protlevel() > 0) {
    prot_printf("IGMIN optimization. ");
    prot_scalar("Best function value", igm_fbest);
    prot_printf("\n");
    const double thr = fbest - tolfe;
    for (int b = 0, no = 0; b < h; b++) {
      if (igm_state[b] == 0) continue;
      int state = igm_state[b];
      // The final state is worked out for printing alone; the stored states are changed by
      // igm_summary.
      if (state >= 1 && igm_flo[b] >= thr) state = 2;
      int at = 0;
      prot_printf("Box   Width                 Lower function bound  upper function bound  Acceptance\n");
      prot_printf("%3d  %21.14e %21.14e %21.14e  %6d\n", ++no, widest(b, &at), real_lo(b),
                  real_hi(b), state);
      prot_printf("Parameter vector\nLB: ");
      for (int i = 0; i < n; i++) prot_printf(par.pfmt_str.c_str(), blo(b)[i]);
      prot_printf("\nUB: ");
      for (int i = 0; i < n; i++) prot_printf(par.pfmt_str.c_str(), bhi(b)[i]);
      prot_printf("\n\n");
    }
  }
  return done(rc);
}

// Call after igmin with the same maximise, as fbest is turned back to the minimised sign to
// compare with the stored bounds. Accepted boxes with a lower bound within tolfe of the best value
// become final. With best value 1 and tolfe 0.01, a bound of 0.995 is final, while 0.95 stays
// temporary and becomes the reported bound.
int igm_summary(double tolfe, int maximise, double* best) {
  const double s = maximise ? -1.0 : 1.0;
  const double fb = s * igm_fbest;
  const double thr = fb - tolfe;
  double bound = thr;
  int notdone = 0, temp = 0, fin = 0;
  for (int b = 0; b < igm_nslots; b++) {
    if (igm_state[b] == -1) {
      notdone++;
    } else if (igm_state[b] >= 1) {
      temp++;
      if (igm_flo[b] >= thr) {
        igm_state[b] = 2;
        fin++;
      }
      if (igm_flo[b] < bound) bound = igm_flo[b];
    }
  }
  msg_print("Number of iterations performed: %d\n", igm_niter);
  msg_print("Number of function evaluations: %d\n", igm_nfev);
  msg_print("Number of inclusion function evaluations: %d\n", igm_nifev);
  msg_print("Number of boxes used: %d\n", igm_maxused);
  msg_print("Number of temporarily accepted boxes: %d\n", temp);
  msg_print("Number of finally accepted boxes: %d\n", fin);
  // Boxes still waiting mean that the run ended before the search was complete.
  if (notdone > 0) msg_print("Warning: %d boxes have not been processed.\n", notdone);
  const char* f = par.fmtstr.c_str();
  msg_print("%s", maximise ? "\nBest maximal function value: " : "\nBest minimal function value: ");
  msg_print(f, igm_fbest);
  msg_print("%s", maximise ? "  best upper bound: " : "  best lower bound: ");
  if (temp > 0)
    msg_print(f, s * bound);
  else
    msg_print("***");
  msg_print("\n");
  if (best) *best = igm_fbest;
  return fin;
}

namespace {

// Lists the boxes in state 2, so igm_summary has to run first. Both loops count in slot order,
// which gives a box the same number in both tables.
void box_table() {
  int L = uf_namew > 10 ? uf_namew : 10;
  const char* f = par.fmtstr.c_str();
  bool any = false;
  for (int b = 0; b < igm_nslots; b++) any = any || igm_state[b] == 2;
  if (!any) return;
  msg_print("Box  Acc  Width             Lower function bound  Upper function bound\n");
  for (int b = 0, no = 0; b < igm_nslots; b++) {
    if (igm_state[b] != 2) continue;
    int at = 0;
    msg_print("%3d  %3d %17.10e %21.14e %21.14e\n", ++no, 2, widest(b, &at), real_lo(b),
              real_hi(b));
  }
  for (int b = 0, no = 0; b < igm_nslots; b++) {
    if (igm_state[b] != 2) continue;
    no++;
    msg_print("\nBox  Idx  Parameter\n");
    for (int k = 0; k < box_n; k++) {
      const char* name = uf_argname[uf_argsort[k]];
      msg_print("%3d  %3d  %s   ", no, k + 1, name);
      prt_nchar(' ', L - static_cast<int>(std::strlen(name)), 0);
      msg_print(f, blo(b)[k]);
      msg_print(f, bhi(b)[k]);
      msg_print("\n");
    }
  }
}

// Storage obtained here is not released on the error returns; gmin does that for all paths.
int gmin_run(int mode) {
  msg_print("\n");
  if (uf_nargs < 1) {
    msg_print("Error: function should contain at least one argument.\n");
    return -1;
  }
  const int n = uf_nargs;
  if (igm_alloc(n, 1) != 0) return -1;
  if (min_start(n, igm_x - 1, 1, igm_lo - 1, igm_hi - 1) != 0) return -1;
  if (uf_partab(n, igm_x - 1, 1, igm_lo - 1, igm_hi - 1, 0) != 0) return -1;
  const int mxit = min_settings.mxit_set && min_settings.mxit >= 1 ? min_settings.mxit : 100;
  const bool mono = par.ns == 1;
  const int nbox = par.nbox >= 1 ? par.nbox : 100;
  if (igm_boxalloc(nbox, n) != 0) return -1;
  msg_print("Starting branch and bound algorithm.\n");
  msg_print("Maximum number of iterations: %d\n", mxit);
  msg_print("Maximum number of boxes: %d\n", nbox);
  msg_print("Tolerance for box width: %lg\n", par_keep.tolbw);
  msg_print("Tolerance for function range: %lg\n", par_keep.tolfd);
  msg_print("Tolerance for global minimum: %lg\n", par_keep.tolfe);
  if (mono) {
    msg_print("Using derivatives for monotonicity test.\n");
    if (dv_alloc(1, 1, n, uf_ninterm, 1) != 0) return -1;
  }
  // Mode 0 makes a single minimising pass. Mode 1 makes two, with pass itself serving as the
  // maximise flag, so the minimum and then the maximum give the range.
  for (int pass = 0; pass <= mode; pass++) {
    if (mode == 0)
      msg_print("\n");
    else
      msg_print("\nFunction %s", pass == 0 ? "minimization.\n" : "maximization.\n");
    int rc = igmin(pass, n, nbox, igm_x, igm_lo, igm_hi, mxit, par_keep.tolbw, par_keep.tolfd,
                   par_keep.tolfe, mono ? 1 : 0, 0);
    if (rc == 1) {
      msg_print("Exceeded maximum number of boxes.\n");
      return -1;
    }
    if (rc != 0) return -1;
    igm_summary(par_keep.tolfe, pass, nullptr);
    if (mode == 0) box_table();
  }
  msg_print("\n");
  return 0;
}

}  // namespace

int gmin(int mode) {
  if (cmd_echo(2) != 0) {
    cmd_reset();
    return -1;
  }
  msg_print("%s Current memory: %d bytes.\n",
            mode == 0 ? "Global minimization." : "Range of interval-valued function.",
            static_cast<int>(mem_current));
  // These defaults are set before the command is parsed, and gmin_run reads the tolerances
  // afterwards.
  par_keep.tolbw = 1e-6;
  par_keep.tolfd = 1e-10;
  par_keep.tolfe = 1e-10;
  min_defaults();
  int rc = -1;
  // The offset skips the command word: four letters for gmin, five for range.
  if (par_parse(cmdbuf + (mode == 0 ? 4 : 5), RHS_FUNCIV, 1) == 0) {
    if (!par.fmtset) pf_default(13, 6);
    rc = gmin_run(mode);
  }
  // Runs after success and failure alike; calls with zero arguments release the boxes and vectors.
  igm_boxalloc(0, 0);
  igm_alloc(0, 0);
  dv_alloc(0, 0, 0, 0, 0);
  cmd_reset();
  return rc;
}
