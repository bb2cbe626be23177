// Loglinear models: the commands loglin and expm.
// Owns the LoglinTable (the contingency table of one loglin command), the
// LoglinModel (model requests, design matrix, estimates), the model
// description language with its expansions, the design-matrix files, the
// Newton (Fisher scoring) fit and the screening of the table by iterative
// proportional fitting.  Everything lives for one command.
#pragma once
#include <cstdint>
#include <string>
#include "core/mem.h"

constexpr int LL_MAXDIM = 26;
// Longest expansion (hierarchical or flat) of one model description.
constexpr std::int64_t LL_MAXEXP = 10000000;

struct LoglinTable {
  int ll_ndim = 0;
  int ll_ncat[LL_MAXDIM] = {};
  BookedVec<int> ll_catval[LL_MAXDIM];  // 1-based, ascending
  int var[LL_MAXDIM] = {};
  int ll_ncells = 0;
  // Category value of dimension d in cell i (1-based) at (i-1) ndim + d + 1.
  BookedVec<int> ll_level;
  BookedVec<int> ll_count;      // 1-based
  BookedVec<double> ll_scale;   // 1-based, only with scale=
  bool has_scale = false;
  long long ll_total = 0;
  int ll_nonempty = 0;
};
extern LoglinTable ll_tab;

struct LoglinModel {
  int nreq = 0;
  int ll_kind[50] = {};
  int ll_npar[50] = {};
  int maxpar = 0;
  // Design matrix, cell i (1-based) column j (1-based) at (i-1) npar + j.
  BookedVec<std::int16_t> ll_dm;
  int npar = 0;  // columns of the current request
  // Parameter names after "Constant", NUL-separated, and their capacity.
  BookedVec<char> ll_names;
  std::int64_t names_cap = 0;
  int namew = 8;
  BookedVec<double> ll_fit, ll_eta, ll_coef, ll_xbar, ll_rhs, ll_cov, work;
  int ll_df = 0;
  double ll_g2 = 0, ll_x2 = 0;
  // Sparse rows of the design matrix: nonzeros of cell i at
  // rowptr[i-1] ... rowptr[i]-1 (column 0-based, value).
  BookedVec<std::int64_t> rowptr;
  BookedVec<int> col;
  BookedVec<std::int16_t> val;
};
extern LoglinModel ll_mod;

// Error codes of the model requests.
enum LoglinErr {
  LL_SYNTAX = -1, LL_NODIM = -2, LL_BADLEVEL = -3, LL_LEVELRANGE = -4, LL_MAXDIMS = -5,
  LL_SPACE = -6, LL_BUILD = -7, LL_OPEN = -8, LL_EMPTY = -9, LL_FILEERR = -10,
  LL_SHORT = -11, LL_LONG = -12, LL_NOMEM = -13
};

// Set while descriptions are expanded without a table (expm): every letter
// names a dimension and every readable level is accepted.
extern bool ll_notable;

// Checks a description against the table: 1 valid, 0 empty, or an error code.
int loglin_parse(const char* text);
// Hierarchical expansion: its length (written to out when write is set),
// or -5 / -6.
std::int64_t loglin_hier(const char* text, std::string* out, int write);
// Flat sum of product terms: its length (written when write is set), or an
// error code.
std::int64_t loglin_flat(const char* text, std::string* out, int write);
// Effect-coded design columns of a flat text: with build 0 counts them; with
// build set fills ll_dm (npar columns per row) and the names.  The number of
// columns or an error code; *width gets the widest name.
std::int64_t build_dm(const char* flat, int ncols, int* width, int build);
// Design-matrix file of request r ("d:" and the name): counting mode gives
// the entries of the first line, build mode fills ll_dm with ncols columns.
int loglin_dmfile(const char* name, int ncols, int build);
// "Error: " with the request and the message of the code.
void loglin_err(int code, const char* req, int ncols);

// The Newton iterations on the current design matrix: the iteration number
// of convergence, or mxit + 1.
int loglin_newton(int p, int mxit, double tol);
// LDL' of the p x p lower triangle of a (row-major) in place; the rank.
int ll_ldl(double* a, int p);
// Solves with the factorisation; components of pivots <= tol are 0.
void ll_ldlsolve(const double* a, int p, double* x, double tol);
// Replaces the factorisation by the inverse (aliased rows and columns 0);
// work needs p*p doubles.
void ll_ldlinv(double* a, int p, double tol, double* work);

// Allocates the model arrays for maxpar columns over the table's cells;
// 0, or -1 when they cannot be had.
int ll_modalloc(std::int64_t maxpar);
// Frees the model arrays and the table.
void ll_free();
// Builds the sparse rows of the p design columns; false without memory.
bool ll_prepare(int p);
// G2, X2, adjusted residuals (into ll_eta) and the constant after the fit.
void ll_stats(int p, double tol);

// Screening of the table; 0 or -1.
int loglin_screen(int mxit);
// G2 of an iterative proportional fit of the margins (each a bit set of
// dimensions; none for the uniform fit); fit gets the fitted values.
double ll_ipf(const std::uint32_t* cfg, int ncfg, int mxit, double* fit, double* mobs,
              double* mfit);

int loglin();
int expm();
