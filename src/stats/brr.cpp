// Orthogonal replication weights (see brr.h).  Column 1 of the design holds
// the constant coefficients of the powers G^1 ... G^(R-1) of a primitive
// element G of GF(q^k), reduced modulo the field polynomial A; the other
// strata are cyclic shifts of it, and the last replication is the zero of
// the field.
#include "stats/brr.h"
#include "core/cmd.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/shared.h"
#include "data/nvar.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A supported field GF(q^k): the generating polynomial G and the polynomial
// for arithmetic A, k + 1 coefficients each, lowest power first.
struct BrrField {
  int q, k;
  const char* G;
  const char* A;
};

const BrrField brr_fields[] = {
    {2, 2, "0 0 1", "1 1 1"},
    {2, 3, "0 1 0 0", "1 1 0 1"},
    {2, 4, "0 1 0 0 0", "1 1 0 0 1"},
    {2, 5, "0 1 0 0 0 0", "1 0 1 0 0 1"},
    {2, 6, "0 1 0 0 0 0 0", "1 1 0 0 0 0 1"},
    {2, 7, "0 1 0 0 0 0 0 0", "1 1 0 0 0 0 0 1"},
    {2, 8, "1 1 0 0 0 0 0 0 0", "1 1 0 1 1 0 0 0 1"},
    {2, 9, "1 1 1 0 0 0 0 0 0 0", "1 1 0 0 0 0 0 0 0 1"},
    {2, 10, "0 1 0 0 0 0 0 0 0 0 0", "1 0 0 1 0 0 0 0 0 0 1"},
    {2, 11, "0 1 0 0 0 0 0 0 0 0 0 0", "1 0 1 0 0 0 0 0 0 0 0 1"},
    {3, 2, "1 1 0", "1 0 1"},
    {3, 3, "0 1 0 0", "1 2 0 1"},
    {3, 4, "0 1 0 0 0", "2 1 0 0 1"},
    {3, 5, "0 2 0 0 0 0", "2 1 0 1 0 1"},
    {3, 6, "0 1 0 0 0 0 0", "2 1 0 0 0 0 1"},
    {3, 7, "0 1 0 0 0 0 0 0", "1 0 2 0 0 0 0 1"},
    {5, 2, "1 1 0", "2 0 1"},
    {5, 3, "1 1 0 0", "4 1 1 1"},
    {5, 4, "1 1 0 0 0", "2 0 0 0 1"},
    {5, 5, "0 2 0 0 0 0", "1 4 0 0 0 1"},
    {7, 2, "2 1 0", "1 0 1"},
    {7, 3, "1 3 0 0", "2 0 0 1"},
    {7, 4, "2 1 0 0 0", "1 6 0 0 1"},
    {11, 2, "4 1 0", "1 0 1"},
    {11, 3, "0 1 0 0", "5 8 0 1"},
    {13, 2, "2 1 0", "2 0 1"},
    {13, 3, "2 1 0 0", "2 0 0 1"},
};

constexpr int brr_maxk = 12;
constexpr int brr_maxdeg = 2 * brr_maxk;

// A polynomial over the integers: coefficients 0 ... deg.
struct Poly {
  int c[brr_maxdeg + 1];
  int deg;
};

void trim(Poly& p) {
  while (p.deg > 0 && p.c[p.deg] == 0) p.deg--;
}

void modq(Poly& p, int q) {
  for (int j = 0; j <= p.deg; j++) p.c[j] = brr_mod(p.c[j], q);
  trim(p);
}

// Q reduced modulo A (degree k) and q.
void reduce(Poly& Q, const Poly& A, int k, int q) {
  modq(Q, q);
  while (Q.deg >= k && !(Q.deg == 0 && Q.c[0] == 0)) {
    const int top = Q.c[Q.deg];
    if (top % A.c[k] != 0) {
      std::fflush(stdout);
      std::printf("FATAL ERROR IN BRR (m=%d x=%lf)\n", top / A.c[k],
                  static_cast<double>(top) / A.c[k]);
      std::fflush(stdout);
      std::_Exit(2);
    }
    const int m = top / A.c[k];
    const int d = Q.deg;
    for (int j = d - k; j <= d; j++) Q.c[j] -= m * A.c[j - d + k];
    trim(Q);
    if (Q.deg == d) break;  // cannot happen for a monic A; guards the loop
  }
  modq(Q, q);
}

void read_coeffs(const char* s, Poly& p, int k) {
  p.deg = k;
  for (int j = 0; j <= k; j++) {
    char* e = nullptr;
    p.c[j] = static_cast<int>(std::strtol(s, &e, 10));
    s = e;
  }
}

}  // namespace

int brr_mod(int a, int q) {
  int r = a % q;
  return r < 0 ? r + q : r;
}

int BRR(double S, double q, int* R, int mode, void (*errhead)()) {
  // Every failure: the caller's heading, the message, the scratch array
  // freed.
  auto head = [&]() {
    if (errhead) errhead();
  };
  auto fail = [&]() {
    wk_c1_alloc(0);
    return -1;
  };
  char stext[48], qtext[48];
  std::snprintf(stext, sizeof stext, "%.0f", std::trunc(S));
  std::snprintf(qtext, sizeof qtext, "%.0f", std::trunc(q));
  if (!(S >= 2.0)) {
    head();
    msg_print("Error: number of strata less than 2.\n");
    return fail();
  }
  if (!(q >= 2.0 && q < 14.0)) {
    head();
    msg_print("Error: secu=%s not possible.\n", qtext);
    return fail();
  }
  const int qi = static_cast<int>(q);
  for (int d = 2; d < qi; d++)
    if (qi % d == 0) {
      head();
      msg_print("Error: number of secu must be prime.\n");
      return fail();
    }
  const double St = std::trunc(S);
  const int k = static_cast<int>(
      std::ceil(std::log((qi - 1) * St + 1.0) / std::log(static_cast<double>(qi)) - 1e-12));
  const double Rd = std::pow(static_cast<double>(qi), k);
  msg_trace("Creating orthogonal weights.\n");
  msg_trace("Power of Galois field: %d\n", k);
  msg_trace("Number of replications: %.0f\n", Rd);
  // The field is looked up before anything is allocated: for a supported
  // field R and R S are small.
  const BrrField* f = nullptr;
  if (k >= 2 && k <= brr_maxk)
    for (const BrrField& e : brr_fields)
      if (e.q == qi && e.k == k) f = &e;
  if (!f) {
    head();
    msg_print("Error: can't generate orthogonal weights for strata=%s, secu=%s\n", stext, qtext);
    return fail();
  }
  const int nrep = static_cast<int>(Rd);
  const int ns = static_cast<int>(St);
  const bool build = mode == 1 || mode == 2;
  if (build) {
    // The allocator reports a failure itself.
    if (wk_c1_alloc(static_cast<std::int64_t>(nrep) * ns + 1) != 0) return fail();
    std::memset(wk_c1.data(), 0, static_cast<std::size_t>(nrep) * ns + 1);
  }
  Poly G, A;
  read_coeffs(f->G, G, k);
  read_coeffs(f->A, A, k);
  Poly g = G;
  trim(g);
  msg_trace("Generating polynomial:     ");
  for (int j = 0; j <= g.deg; j++) msg_trace("%d ", g.c[j]);
  msg_trace("\nPolynomial for arithmetic: ");
  for (int j = 0; j <= k; j++) msg_trace("%d ", A.c[j]);
  msg_trace("\n");
  if (g.deg == 0) {
    head();
    msg_print("Error in generating polynomial.\n");
    return fail();
  }
  // Entry (r, s) of the design at (r - 1) S + s.
  auto at = [&](int r, int s) -> char& {
    return wk_c1[static_cast<std::int64_t>(r - 1) * ns + s];
  };
  Poly P = g;
  reduce(P, A, k, qi);
  for (int r = 1; r <= nrep - 1; r++) {
    if (r > 1) {
      Poly N;
      N.deg = P.deg + g.deg;
      for (int j = 0; j <= N.deg; j++) N.c[j] = 0;
      for (int i = 0; i <= P.deg; i++)
        for (int j = 0; j <= g.deg; j++) N.c[i + j] += P.c[i] * g.c[j];
      P = N;
      reduce(P, A, k, qi);
    }
    if (build) at(r, 1) = static_cast<char>(P.c[0]);
  }
  if (!(P.deg == 0 && P.c[0] == 1)) {
    head();
    msg_print("Error: no success in calculating orthogonal weights.\n");
    return fail();
  }
  if (build) {
    for (int s = 2; s <= ns; s++) {
      for (int r = 2; r <= nrep - 1; r++) at(r - 1, s) = at(r, s - 1);
      at(nrep - 1, s) = at(1, s - 1);
    }
  }
  if (mode == 2 && par.ptab_fp) {
    std::FILE* fp = par.ptab_fp;
    for (int s = 1; s <= ns; s++) {
      for (int r = 1; r <= nrep; r++) std::fprintf(fp, "%d ", at(r, s));
      std::fputc('\n', fp);
    }
  }
  *R = nrep;
  return 0;
}

int brr() {
  if (cmd_echo(0) != 0) {
    cmd_reset();
    return -1;
  }
  if (par_parse(cmdbuf + 3, RHS_PAIR, 1) != 0) {
    cmd_reset();
    return -1;
  }
  const int mode = par.ptab ? 2 : 0;
  const int saved = silent;
  silent = -1;
  int R = 0;
  int rc = BRR(par.rhs_x, par.rhs_y, &R, mode);
  silent = saved;
  if (mode == 2) {
    if (nv_fileclose(&par.ptab_fp, par.ptab_name) != 0) rc = -1;
    par.ptab = 0;
    if (rc == 0) msg_print("Matrix written to: %s\n", par.ptab_name);
  }
  cmd_reset();
  return rc;
}
