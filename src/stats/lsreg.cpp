// The command lsreg: least-squares regression of one data-matrix variable
// on others, solved by lsei with the case rows, the lsecon/lsicon
// constraint rows and one effect-coding row per dgrp group in one matrix;
// fit statistics, the parameter and group tables, the residual, data,
// description and covariance files and the result matrices.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/scan.h"
#include "core/shared.h"
#include "data/datamatrix.h"
#include "data/nvar.h"
#include "data/vartab.h"
#include "expr/distfn.h"
#include "matrix/mpres.h"
#include "numeric/lsei.h"
#include "numeric/mincon.h"
#include "stats/lsreg.h"

namespace {

constexpr int kMaxGroups = 10;

// One dgrp group: its text, the W columns of its members, their case
// counts and weights.
struct DummyGroup {
  std::string text;
  // The four vectors run in parallel: entry m of each belongs to the same member. col is the
  // 1-based design column, with the constant counted as column 1 when the model has an intercept.
  std::vector<int> var, col, count;
  std::vector<double> weight;
};

// Reads the groups of dgrp=, checks that every member is a dummy among the
// regressors and computes the weights; prints the group tables.  0 or -1
// after the message.
int dgrp_read(std::vector<DummyGroup>& groups, int intercept) {
  msg_print("Processing dgrp option.\n");
  if (par.dgrp_n <= 0 || par.par_text.size() == 0 || par.par_text[0] == '\0') {
    err_report(ERR_SYNTAX, 1);
    return -1;
  }
  const char* q = par.par_text.data();
  while (*q) {
    // Checked before a group is read, so ten groups pass and an eleventh ends the command.
    if (static_cast<int>(groups.size()) >= kMaxGroups) {
      msg_print("Error: exceeded max number of groups.\n");
      return -1;
    }
    if (*q != '[' || !group_closed(q)) {
      err_report(ERR_SYNTAX, 1);
      return -1;
    }
    const char* e = skip_group(q);
    if (*e != '\0' && *e != ',') {
      err_report(ERR_SYNTAX, 1);
      return -1;
    }
    DummyGroup g;
    g.text.assign(q, static_cast<std::size_t>(e - q));
    msg_print("Group selection: %s\n", g.text.c_str());
    // The span from q to e includes both brackets, so the inner text starts one further on and is
    // two shorter: "[D1,D2]" has length 7 and gives the 5 characters "D1,D2".
    const std::string inner(q + 1, static_cast<std::size_t>(e - q - 2));
    int count = 0, ngroup = 0;
    const char* end = vl_parse(inner.c_str(), &count, 1, &ngroup);
    if (count == -2) {
      err_report(ERR_NOMEM, 1);
      return -1;
    }
    // Text left over after a readable list gets the syntax message here; for a count of 0 or less
    // this function adds no message of its own.
    if (count <= 0 || *end != '\0') {
      if (count > 0) err_report(ERR_SYNTAX, 1);
      return -1;
    }
    if (ngroup > 0) {
      err_report(ERR_VARLIST_BRACKETS, 1);
      return -1;
    }
    if (count < 2) {
      msg_print("Error: at least two variables from regression varlist must be specified.\n");
      return -1;
    }
    for (int a = 0; a < count; a++) {
      for (int b = 0; b < a; b++)
        if (vl_buf[a] == vl_buf[b]) {
          msg_print("Error: variables in constraints should be unique.\n");
          return -1;
        }
      int col = 0;
      // The search starts at 1 because par.v[0] is the dependent variable, so naming that one
      // counts as no regressor. The entry par.v[2] becomes column 3 with an intercept and column 2
      // without.
      for (int j = 1; j < par.v_n && col == 0; j++)
        if (par.v[j] == vl_buf[a]) col = intercept ? j + 1 : j;
      if (col == 0) {
        msg_print("Error: at least one variable is not a regressor variable.\n");
        return -1;
      }
      g.var.push_back(vl_buf[a]);
      g.col.push_back(col);
    }
    groups.push_back(std::move(g));
    q = *e == ',' ? e + 1 : e;
  }
  // Counts of the value 1 over all cases.
  for (DummyGroup& g : groups) {
    g.count.assign(g.var.size(), 0);
    for (std::size_t m = 0; m < g.var.size(); m++)
      for (int i = 0; i < dm_noc; i++) {
        const double v = dm_getval(g.var[m], i);
        // Values are compared with 1 and 0 within a tolerance. The negated test also rejects a
        // NaN, for which every comparison is false.
        if (std::fabs(v - 1.0) <= mach_sqrteps) g.count[m]++;
        else if (!(std::fabs(v) <= mach_sqrteps)) {
          msg_print("Error: variable %s in case %d isn't a dummy variable.\n", vt_name[g.var[m]], i + 1);
          return -1;
        }
      }
  }
  for (DummyGroup& g : groups) {
    // The name column is at least as wide as the 10 characters of the heading. A row then takes d
    // characters and a blank, 7 for the count, a blank and 12 for the weight, which makes the rule
    // d + 21 long.
    int d = 10;
    for (int v : g.var) d = imax(d, static_cast<int>(std::strlen(vt_name[v])));
    double total = 0;
    for (int c : g.count) total += c;
    msg_print("\nVariable  ");
    prt_blanks(d - 10);
    msg_print("   cases       weight\n");
    prt_nchar('-', d + 21, 1);
    g.weight.assign(g.var.size(), 0.0);
    for (std::size_t m = 0; m < g.var.size(); m++) {
      // The weight is the member's share of all the ones counted in the group, so the weights of a
      // group add up to 1: counts of 30 and 10 give 0.75 and 0.25.
      if (total > 0) g.weight[m] = g.count[m] / total;
      msg_print("%s ", vt_name[g.var[m]]);
      prt_blanks(d - static_cast<int>(std::strlen(vt_name[g.var[m]])));
      msg_print("%7d %12.4lf\n", g.count[m], g.weight[m]);
    }
    msg_print("\n");
    // The total is a sum of whole counts, so this means that no case has a 1 in any member. The
    // weights were left at 0 and would give a constraint row without content.
    if (total < mach_sqrteps) {
      msg_print("Error: sum of weights is zero.\n");
      return -1;
    }
  }
  return 0;
}

// The nvar( description of the data file: the weighted rows of the design
// and the response.
bool desc_write(std::FILE* fp, int n, int intercept) {
  const int w = par.fmtw, d = par.fmtp;
  // Once a write has failed, ok stays false and the && skips the later writes; the flush at the
  // end brings out errors still held back by buffering.
  bool ok = std::fprintf(fp, "# data written by lsreg command.\nnvar(\n  dfile = %s,\n  noc = %d,\n",
                         par.df_name, n) >= 0;
  int col = 1;
  if (intercept) ok = ok && std::fprintf(fp, "  INTZ [%d.%d] = c%-2d,\n", w, d, col++) >= 0;
  for (int k = 1; k <= par.v_n; k++) {
    // The modulus puts the response last: with three variables k = 1, 2, 3 picks par.v[1],
    // par.v[2], par.v[0]. This has to match the column order of the rows that lsreg writes to the
    // data file, as the c numbers refer to them.
    const int v = par.v[k % par.v_n];  // the independent variables, then the dependent one
    ok = ok && std::fprintf(fp, "  %s [%d.%d]", vt_name[v], w, d) >= 0;
    if (vt_label[v]) {
      char lab[256];
      int changed = 0;
      nv_desclabel(vt_label[v], lab, &changed);
      ok = ok && std::fprintf(fp, "(%s)", lab) >= 0;
    }
    ok = ok && std::fprintf(fp, " = c%d,\n", col++) >= 0;
  }
  ok = ok && std::fputs(");\n", fp) != EOF;
  return ok && std::fflush(fp) == 0 && !std::ferror(fp);
}

}  // namespace

// Householder triangularisation of the m rows of s doubles in a (row by
// row): afterwards the first s rows hold R with R'R = a'a, the rest is 0.
template <int SN>
static void tri_reduce_n(double* a, int m, int s_run, double* dots) {
  const int s = SN > 0 ? SN : s_run;
  for (int j = 0; j < s && j < m; j++) {
    // The column's norm; scaled only when the plain sum of squares could
    // have overflowed or underflowed.
    double sigma = 0;
    for (int i = j; i < m; i++) {
      const double t = a[static_cast<std::size_t>(i) * s + j];
      sigma += t * t;
    }
    double norm = std::sqrt(sigma);
    // Written as a negated range so that a sum of 0, an infinite one and a NaN all take the scaled
    // path. There the column is divided by its largest absolute value before squaring.
    if (!(sigma > 1e-280 && sigma < 1e280)) {
      double scale = 0;
      for (int i = j; i < m; i++) scale = dmax(scale, std::fabs(a[static_cast<std::size_t>(i) * s + j]));
      // A column that is 0 from the diagonal down needs no reflection, and going on would divide
      // by a vtv of 0. The diagonal element of R stays 0.
      if (scale == 0) continue;
      sigma = 0;
      for (int i = j; i < m; i++) {
        const double t = a[static_cast<std::size_t>(i) * s + j] / scale;
        sigma += t * t;
      }
      norm = scale * std::sqrt(sigma);
    }
    double* rj = a + static_cast<std::size_t>(j) * s;
    // alpha takes the sign opposite to the diagonal element, so the subtraction in vj adds
    // magnitudes and loses no digits. For the column (3, 4) the norm is 5, alpha is -5, vj is 8
    // and vtv is 80, which equals 64 + 16.
    const double alpha = -std::copysign(norm, rj[j]);
    const double vj = rj[j] - alpha;
    // v = (vj, a[j+1..m-1][j]); v'v = 2 alpha (alpha - a_jj)
    const double vtv = -2.0 * alpha * vj;
    // dots[k] collects the product of v with column k. Summing row by row, not column by column,
    // walks the row-major matrix in storage order; the same holds for the update below.
    for (int k = j + 1; k < s; k++) dots[k] = vj * rj[k];
    for (int i = j + 1; i < m; i++) {
      const double* ri = a + static_cast<std::size_t>(i) * s;
      const double v = ri[j];
      for (int k = j + 1; k < s; k++) dots[k] += v * ri[k];
    }
    for (int k = j + 1; k < s; k++) dots[k] = 2.0 * dots[k] / vtv;
    for (int k = j + 1; k < s; k++) rj[k] -= dots[k] * vj;
    for (int i = j + 1; i < m; i++) {
      double* ri = a + static_cast<std::size_t>(i) * s;
      const double v = ri[j];
      for (int k = j + 1; k < s; k++) ri[k] -= dots[k] * v;
      // The eliminated element is set to exactly 0 after its old value has served as v. The
      // triangle is input again when the next block is added, so anything left below its diagonal
      // would enter that reduction.
      ri[j] = 0;
    }
    rj[j] = alpha;
  }
}

// Dispatches to a version with the column count fixed at compile time for
// the usual small models, so that the short row loops unroll.
static void tri_reduce(double* a, int m, int s, double* dots) {
  // The cases differ only in whether s is a constant for the compiler; the arithmetic is the same.
  // Any other s, 1 included, takes the run-time version.
  switch (s) {
    case 2: tri_reduce_n<2>(a, m, s, dots); break;
    case 3: tri_reduce_n<3>(a, m, s, dots); break;
    case 4: tri_reduce_n<4>(a, m, s, dots); break;
    case 5: tri_reduce_n<5>(a, m, s, dots); break;
    case 6: tri_reduce_n<6>(a, m, s, dots); break;
    case 7: tri_reduce_n<7>(a, m, s, dots); break;
    case 8: tri_reduce_n<8>(a, m, s, dots); break;
    case 9: tri_reduce_n<9>(a, m, s, dots); break;
    case 10: tri_reduce_n<10>(a, m, s, dots); break;
    case 11: tri_reduce_n<11>(a, m, s, dots); break;
    case 12: tri_reduce_n<12>(a, m, s, dots); break;
    default: tri_reduce_n<0>(a, m, s, dots); break;
  }
}

// The triangle being built: rows 0 ... s-1 of the block buffer, the
// block's case rows after them.
static int tri_s = 0;

// Starts a triangle for rows of s columns and returns the place where the caller puts up to
// LS_BLOCK case rows, or nullptr without memory. The state sits in tri_s, wk_d8 and wk_d9, so only
// one triangle can be open at a time, and neither work array may be used for anything else until
// ls_triclose.
double* ls_triopen(int s) {
  const std::int64_t cells = static_cast<std::int64_t>(s + LS_BLOCK) * s;
  if (wk_d8_alloc(cells) != 0 || wk_d9_alloc(s) != 0) return nullptr;
  tri_s = s;
  const std::size_t tri = static_cast<std::size_t>(s) * s;
  // A zero triangle stands for no cases, since R'R is then 0. The block rows are not cleared; the
  // caller must fill as many as it passes to ls_triadd.
  for (std::size_t q = 0; q < tri; q++) wk_d8[static_cast<std::int64_t>(q)] = 0;
  return wk_d8.data() + tri;
}

// Folds the block's first rows into the triangle: the old R and the new rows are reduced together,
// so R'R grows by the cross products of these rows. rows must not exceed LS_BLOCK. Afterwards the
// block area can be filled again.
void ls_triadd(int rows) {
  if (rows > 0) tri_reduce(wk_d8.data(), tri_s + rows, tri_s, wk_d9.data());
}

// Copies the triangle out as s full rows of s doubles, zeros below the diagonal included. The work
// arrays stay allocated.
void ls_triclose(double* d) {
  std::memcpy(d, wk_d8.data(), static_cast<std::size_t>(tri_s) * tri_s * sizeof(double));
}

// Replaces the n rows in d by their s x s triangle, block by block. d must have room for s rows
// even if n is smaller. The rows of d behind the triangle keep their old contents, and on -1 d is
// unchanged.
int ls_rowsreduce(double* d, int n, int s) {
  double* blk = ls_triopen(s);
  if (!blk) return -1;
  for (int first = 0; first < n; first += LS_BLOCK) {
    const int rows = imin(LS_BLOCK, n - first);
    std::memcpy(blk, d + static_cast<std::size_t>(first) * s, static_cast<std::size_t>(rows) * s * sizeof(double));
    ls_triadd(rows);
  }
  ls_triclose(d);
  return 0;
}

// Returns 1 to go on, 0 when there is no data matrix and -1 when the echo fails; lsreg hands back
// the last two as its own result. keylen is the length of the command word, so that args points
// just behind it. plist is set only if a parenthesis follows at once.
int reg_begin(const char* title, int keylen, std::string* plist) {
  if (cmd_echo(0) != 0) return -1;
  if (!dm_exists) {
    err_report(ERR_NO_DATA, 1);
    return 0;
  }
  msg_print("%s Current memory: %d bytes.\n", title, static_cast<int>(mem_current));
  const char* args = cmdbuf + keylen;
  if (plist && *args == '(') plist->assign(args, static_cast<std::size_t>(skip_group(args) - args));
  return 1;
}

int reg_descclose(bool written) {
  // A description that was not written completely skips the close here and counts as a failure.
  if (!written || nv_fileclose(&par.dnuq_fp, par.dnuq_name) != 0) {
    if (par.dnuq_fp) msg_print("Error: can't write to: %s\n", par.dnuq_name);
    return -1;
  }
  msg_print("NUQ description written to: %s\n", par.dnuq_name);
  return 0;
}

// V is 1-based in its storage: element (i, j), both counted from 0, is at V[i p + j + 1] and V[0]
// is not used. That is why j runs from 1 to p here. Without a requested file the result is 0 and
// nothing happens.
int reg_pcov(int p, const double* V, bool unscaled) {
  if (!par.pcov || !par.pcov_fp) return 0;
  const char* f = par.mfmt_str.c_str();
  for (int i = 0; i < p; i++) {
    for (int j = 1; j <= p; j++) std::fprintf(par.pcov_fp, f, V[static_cast<std::size_t>(i) * p + j]);
    std::fputc('\n', par.pcov_fp);
  }
  if (nv_fileclose(&par.pcov_fp, par.pcov_name) != 0) return -1;
  par.pcov_done = 1;
  if (unscaled) msg_print("Unscaled covariance matrix written to: %s\n", par.pcov_name);
  else msg_written(2, par.pcov_name, 1);
  return 0;
}

int lsreg() {
  // The lsecon/lsicon items are read from the parameter list.
  std::string plist;
  const int go = reg_begin("Least squares regression.", 5, &plist);
  if (go <= 0) return go;
  const char* args = cmdbuf + 5;
  if (par_parse(args, RHS_VLIST, 1) != 0) {
    cmd_reset();
    return -1;
  }
  // From here on every failure leaves through this, so that the parsed parameters are reset before
  // the command returns.
  auto fail = [] {
    cmd_reset();
    return -1;
  };
  if (!par.fmtset) pf_default(10, 4);
  msg_print("\n");
  if (par.nw != 1) {
    msg_print("Error: lsreg command requires cross-section data (nw=1).\n");
    return fail();
  }
  const int k = wave_check(0);
  if (k <= 0) return fail();
  wave_table(0);
  const int intercept = par.ni == 1 ? 0 : 1;
  if (!intercept) msg_print("Model without intercept.\n");
  else if (k == 1) msg_print("Model without independent variables.\n");
  // k counts the dependent variable too. With a response, two regressors and an intercept, k is 3,
  // p is 3 and s is 4, the last column being the response.
  const int p = k - 1 + intercept;
  if (p <= 0) return fail();
  const int s = p + 1;
  const bool weighted = par.w >= 0;

  std::vector<DummyGroup> groups;
  if (par.dgrp_n > 0) {
    // dgrp_read counts cases without regard to weights, so its shares would not describe a
    // weighted sample.
    if (weighted) {
      msg_print("Error: dgrp option not compatible with case weights.\n");
      return fail();
    }
    if (dgrp_read(groups, intercept) != 0) return fail();
  }
  if (par.s == 1 && weighted) {
    msg_print("Error: s=1 option not compatible with case weights.\n");
    return fail();
  }

  const int n = dm_noc;
  const int ng = static_cast<int>(groups.size());
  const int ncon = par.lsecon_n;
  // Row order in W: lsecon rows, group rows, case rows, inequality rows. With 2 lsecon rows, 1
  // group, 100 cases and 1 inequality there are 104 rows; counted from 0, the cases fill rows 3 to
  // 102 and the inequality is row 103.
  const std::int64_t nrows = static_cast<std::int64_t>(n) + ncon + ng;
  if (wk_d1_alloc(nrows * s + 1) != 0 || wk_d2_alloc(s + 1) != 0 || wk_d3_alloc(s + 1) != 0 ||
      wk_d4_alloc(static_cast<std::int64_t>(p) * p + 1) != 0) {
    err_report(ERR_NOMEM, 1);
    return fail();
  }
  double* W = wk_d1.data() + 1;  // element (1,1)
  double* b = wk_d2.data();
  double* var = wk_d3.data();
  double* V = wk_d4.data();
  int me = 0, mg = 0;
  if (ncon > 0) {
    const int r = con_lsparse(plist.c_str(), intercept ? 0 : 1, k - 1, static_cast<int>(nrows), s, W,
                              &me, &mg);
    if (r != 0) return fail();
  }
  const int ncons = me;  // lsecon rows; the group rows follow them
  for (int g = 0; g < ng; g++) {
    double* row = W + static_cast<std::size_t>(ncons + g) * s;
    for (std::size_t m = 0; m < groups[g].col.size(); m++) row[groups[g].col[m] - 1] = groups[g].weight[m];
  }
  // Must precede the setting of D, which places the first case row behind all equality rows.
  me += ng;
  msg_print("Equality constraints: %d\n", me);
  msg_print("Inequality constraints: %d\n\n", mg);
  msg_print("Reading data. Cases: %d\n", n);
  if (par.sel) warn_report(-1, 1);
  if (weighted) msg_print("Using weights defined by: %s\n", vt_name[par.w]);

  // The case rows sqrt(g) (1, x, y); sums of the weights and of g y.
  double* D = W + static_cast<std::size_t>(me) * s;
  int npos = 0;
  double sg = 0, sgy = 0;
  for (int i = 0; i < n; i++) {
    const double g = weighted ? dm_getval(par.w, i) : 1.0;
    if (g < 0) {
      msg_print("Error: found negative weight in case %d\n", i + 1);
      return fail();
    }
    // Multiplying a row by the root of its weight makes its squared residual count g times. A case
    // of weight 0 becomes a row of zeros: it stays among the n rows but adds nothing to the fit,
    // and npos leaves it out.
    const double r = g > 0 ? std::sqrt(g) : 0.0;
    double* row = D + static_cast<std::size_t>(i) * s;
    int j = 0;
    if (intercept) row[j++] = r;
    for (int v = 1; v < par.v_n; v++) row[j++] = r * dm_getval(par.v[v], i);
    const double y = dm_getval(par.v[0], i);
    row[j] = r * y;
    if (g > 0) {
      npos++;
      sg += g;
      sgy += g * y;
    }
  }
  // The total sum of squares about the weighted mean.
  double sst = 0;
  if (sg > 0) {
    const double ybar = sgy / sg;
    for (int i = 0; i < n; i++) {
      const double g = weighted ? dm_getval(par.w, i) : 1.0;
      if (g > 0) {
        const double d = dm_getval(par.v[0], i) - ybar;
        sst += g * d * d;
      }
    }
  }
  // The rows have to be written before ls_rowsreduce, which overwrites them with the triangle.
  // With case weights the file therefore holds the weighted values.
  if (par.df && par.df_fp) {
    const char* f = par.fmtstr.c_str();
    for (int i = 0; i < n; i++) {
      const double* row = D + static_cast<std::size_t>(i) * s;
      for (int j = 0; j < s; j++) std::fprintf(par.df_fp, f, row[j]);
      std::fputc('\n', par.df_fp);
    }
    if (nv_fileclose(&par.df_fp, par.df_name) != 0) return fail();
    msg_written(1, par.df_name, 1);
    if (par.dnuq && par.dnuq_fp && reg_descclose(desc_write(par.dnuq_fp, n, intercept)) != 0)
      return fail();
  }
  msg_print("\n");

  bool cov = true;
  if (mg > 0 || p >= n) {
    msg_print("Covariance matrix not calculated.\n");
    cov = false;
  }
  // Many case rows are first reduced to a triangle of s rows; the
  // inequality rows then move up behind it.
  int ma = n;
  if (n > s) {
    // The triangle has the same cross products as the case rows, response column included, so the
    // solution and the residual norm do not change.
    if (ls_rowsreduce(D, n, s) != 0) {
      err_report(ERR_NOMEM, 1);
      return fail();
    }
    ma = s;
    if (mg > 0)
      std::memmove(D + static_cast<std::size_t>(ma) * s, D + static_cast<std::size_t>(n) * s,
                   static_cast<std::size_t>(mg) * s * sizeof(double));
  }
  double rnorme = 0, rnorml = 0;
  int lsrank = 0, krank = 0;
  // Passing b + 1 puts the coefficients at b[1] to b[p], the numbering used by the tables below.
  const int rc = lsei(W, me, ma, mg, p, b + 1, cov ? 1 : 0, &rnorme, &rnorml, &lsrank, &krank);
  if (rc == -1) {
    msg_print("Equality constraints are contradictory.\n");
    msg_print("Calculated a least squares solution.\n");
  } else if (rc == -2) {
    msg_print("Inequality constraints are incompatible.\n");
  } else if (rc == -3) {
    msg_print("Equality and inequality constraints are contradictory.\n");
  } else if (rc == -4) {
    err_report(ERR_NOMEM, 1);
  } else if (rc != 0) {
    msg_print("LSEI error return: %d\n", rc);
  }
  // Contradictory equality constraints (-1) still leave a least-squares solution, so the command
  // goes on with it; every other nonzero code ends it.
  if (rc != 0 && rc != -1) return fail();

  int df = 0;
  bool deficient = false;
  // The equality constraints fix krank directions and the data must determine the rest. With 50
  // cases, 4 parameters and one constraint, krank is 1, a full lsrank is 3 and df is 47. A smaller
  // lsrank means that some coefficients are not determined.
  if (p - krank == lsrank) {
    df = npos - lsrank;
    if (df <= 0) {
      df = 0;
      cov = false;
    }
  } else {
    deficient = true;
    cov = false;
  }
  if (me < p) msg_print("Rank of %sleast squares data matrix: %d\n", me > 0 ? "reduced " : "", lsrank);
  if (deficient) msg_print("Warning: data matrix is rank deficient.\n");
  if (me < p) msg_print("Norm of least squares residuals: %lg\n", rnorml);
  if (me > 0) {
    msg_print("Rank of equality constraints: %d\n", krank);
    if (krank < me) msg_print("Warning: equality constraints not linear independent.\n");
    msg_print("Norm of residuals of equality constraints: %lg\n", rnorme);
  }
  msg_print("\n");
  // With a fit that is exact up to rounding, the residual variance is about 0 and so would be all
  // standard errors.
  if (rnorme + rnorml < mach_sqrteps) cov = false;
  if (cov) msg_print("Degrees of freedom: %d\n", df);
  else df = 0;

  double variance = 0;
  if (n > 0) {
    const double ssr = rnorml * rnorml;
    msg_print("Sum of squared residuals: %lg\n", ssr);
    if (df > 0) {
      variance = ssr / df;
      msg_print("Variance of residuals: %lg\n", variance);
    }
    if (sst > 0 && mg == 0 && df > 0) {
      // sst is taken about the mean, so without an intercept or under constraints ssr can exceed
      // it; a negative value is not printed.
      const double r2 = (sst - ssr) / sst;
      if (r2 >= 0) msg_print("Squared multiple correlation: %lg\n", r2);
      if (intercept) {
        // With 50 cases, p = 3, df = 47 and r2 = 0.5 this gives 1 - 49 * 0.5 / 47 = 0.479, and the
        // F below is 0.25 / (0.5 / 47) = 23.5 on 2 and 47 degrees of freedom.
        const double adj = 1.0 - (npos - 1.0) * (1.0 - r2) / df;
        if (adj >= 0) msg_print("Adjusted: %lg\n", adj);
      }
      // Without an intercept the F test of all slopes tests no hypothesis
      // of the model, so none is shown.
      if (intercept && me == 0 && !deficient && p > 1 && df >= 1 && r2 > 0 && r2 < 1) {
        const double F = (r2 / (p - 1)) / ((1.0 - r2) / df);
        if (F > 0) {
          msg_print("F-statistic: %lg\n", F);
          msg_print("Level of significance: %lg\n", cdff(F, p - 1, df));
        }
      }
    }
  }

  if (cov) {
    // K: the covariance block lsei left in W (variance times (X'GX)^-1).
    // lsei divides the sum of squares by its case rows less the rank;
    // the variance divides it by df, counted over the cases of positive
    // weight (a case of weight 0 carries no information).
    const double rescale = static_cast<double>(ma - lsrank) / df;
    for (int i = 0; i < p; i++)
      for (int j = 0; j < p; j++)
        V[static_cast<std::size_t>(i) * p + j + 1] = W[static_cast<std::size_t>(i) * s + j] * rescale;
    const double* K = V + 1;  // K(i, j) at K[i p + j], 0-based
    // The file is written before the White matrix replaces the contents of V, because the leverage
    // needs the ordinary covariance matrix that K points to.
    if (par.pres && par.pres_fp) {
      std::FILE* fp = par.pres_fp;
      int c = 1;
      std::fprintf(fp, "# residuals created by lsreg command.\n");
      std::fprintf(fp, "# c%-3d : case number\n", c++);
      if (intercept) std::fprintf(fp, "# c%-3d : constant one\n", c++);
      for (int j = 1; j < par.v_n; j++) std::fprintf(fp, "# c%-3d : %s\n", c++, vt_name[par.v[j]]);
      std::fprintf(fp, "# c%-3d : %s (dependent)\n", c++, vt_name[par.v[0]]);
      std::fprintf(fp, "# c%-3d : predicted\n", c++);
      std::fprintf(fp, "# c%-3d : residual\n", c++);
      std::fprintf(fp, "# c%-3d : leverage\n", c++);
      std::fprintf(fp, "# c%-3d : std. dev. residual\n", c++);
      std::fprintf(fp, "# c%-3d : stand. residual\n", c++);
      if (weighted) std::fprintf(fp, "# c%-3d : case weights (%s)\n", c++, vt_name[par.w]);
      std::fprintf(fp, "\n");
      const char* f = par.mfmt_str.c_str();
      double* x = var;  // the case's row, reused before the variances are set
      for (int i = 0; i < n; i++) {
        int j = 0;
        if (intercept) x[j++] = 1.0;
        for (int v = 1; v < par.v_n; v++) x[j++] = dm_getval(par.v[v], i);
        const double y = dm_getval(par.v[0], i);
        const double g = weighted ? dm_getval(par.w, i) : 1.0;
        double pred = 0;
        for (j = 0; j < p; j++) pred += x[j] * b[j + 1];
        const double e = y - pred;
        // -1 marks a value that was not calculated, as for a case of weight 0 or a leverage that
        // leaves no residual variance.
        double lev = -1, sd = -1, st = -1;
        if (variance >= mach_sqrteps && g > 0) {
          double h = 0;
          for (int a = 0; a < p; a++) {
            double t = 0;
            for (int c2 = 0; c2 < p; c2++) t += K[static_cast<std::size_t>(a) * p + c2] * x[c2];
            h += x[a] * t;
          }
          // K already contains the variance, so h is the variance times the leverage. With
          // variance 4, weight 1 and h = 1 the leverage is 0.25 and the residual's standard
          // deviation is the root of 3, about 1.73. Dividing by g below returns to the scale of
          // the unweighted residual e.
          h *= g;
          if (h > 0) {
            lev = h / variance;
            if (variance - h > 0) {
              sd = std::sqrt((variance - h) / g);
              st = e / sd;
            }
          }
        }
        std::fprintf(fp, "%6d ", i + 1);
        for (j = 0; j < p; j++) std::fprintf(fp, f, x[j]);
        std::fprintf(fp, f, y);
        std::fprintf(fp, f, pred);
        std::fprintf(fp, f, e);
        std::fprintf(fp, f, lev);
        std::fprintf(fp, f, sd);
        std::fprintf(fp, f, st);
        if (weighted) std::fprintf(fp, f, g);
        std::fputc('\n', fp);
      }
      if (nv_fileclose(&par.pres_fp, par.pres_name) != 0) return fail();
      msg_print("\nResiduals written to: %s\n", par.pres_name);
    }
    if (par.s == 1) {
      msg_print("Calculating White's covariance matrix.\n");
      if (variance < mach_sqrteps) {
        msg_print("Error: variance of residuals almost zero.\n");
        return fail();
      }
      // M = sum e^2 x x', then V = K M K / variance^2.
      if (wk_d5_alloc(static_cast<std::int64_t>(p) * p) != 0 || wk_d6_alloc(p) != 0 ||
          wk_d7_alloc(static_cast<std::int64_t>(p) * p) != 0) {
        err_report(ERR_NOMEM, 1);
        return fail();
      }
      double* M = wk_d5.data();
      double* x = wk_d6.data();
      double* T = wk_d7.data();
      for (int i = 0; i < n; i++) {
        int j = 0;
        if (intercept) x[j++] = 1.0;
        for (int v = 1; v < par.v_n; v++) x[j++] = dm_getval(par.v[v], i);
        double e = dm_getval(par.v[0], i);
        for (j = 0; j < p; j++) e -= x[j] * b[j + 1];
        const double e2 = e * e;
        for (int a = 0; a < p; a++)
          for (int c2 = 0; c2 < p; c2++) M[static_cast<std::size_t>(a) * p + c2] += e2 * x[a] * x[c2];
      }
      for (int a = 0; a < p; a++)
        for (int c2 = 0; c2 < p; c2++) {
          double t = 0;
          for (int q = 0; q < p; q++) t += K[static_cast<std::size_t>(a) * p + q] * M[static_cast<std::size_t>(q) * p + c2];
          T[static_cast<std::size_t>(a) * p + c2] = t;
        }
      // T K goes into M, which is no longer needed, as V holds K.
      const double v2 = variance * variance;
      for (int a = 0; a < p; a++)
        for (int c2 = 0; c2 < p; c2++) {
          double t = 0;
          for (int q = 0; q < p; q++) t += T[static_cast<std::size_t>(a) * p + q] * K[static_cast<std::size_t>(q) * p + c2];
          M[static_cast<std::size_t>(a) * p + c2] = t / v2;
        }
      // K points into V, so from this copy on it shows the White matrix as well; the covariance
      // file, the standard errors and the stored result all use that one.
      for (std::size_t q = 0; q < static_cast<std::size_t>(p) * p; q++) V[q + 1] = M[q];
    }
    if (reg_pcov(p, V, false) != 0) return fail();
    // The diagonal in the 1-based storage: for p = 3 these are the elements 1, 5 and 9.
    for (int j = 1; j <= p; j++) var[j] = V[static_cast<std::size_t>(j - 1) * p + j];
  } else {
    for (int j = 1; j <= p; j++) var[j] = 0;
  }

  if (par_table(p, b, var, par.ni, df, par.v.data(), 1) != 0) return fail();
  if (ng > 0 && cov && df > 0) {
    int bw = 8;
    for (const DummyGroup& g : groups) bw = imax(bw, static_cast<int>(g.text.size()));
    msg_print("\nDGroup");
    prt_blanks(bw - 6);
    msg_print("weighted adj. stand. dev.\n");
    prt_nchar('-', bw + 25, 1);
    for (const DummyGroup& g : groups) {
      msg_print("%s", g.text.c_str());
      prt_blanks(bw - static_cast<int>(g.text.size()) + 10);
      double d = 0;
      for (std::size_t m = 0; m < g.col.size(); m++) {
        const int c = g.col[m];
        // The weighted mean of the squared coefficients, less the part due to their sampling
        // variance. With weights 0.25 and 0.75, coefficients 0.6 and -0.2 and variances of 0.01, d
        // is 0.0875 + 0.0225 = 0.11 and 0.33 is shown. If the variances outweigh the squares, d is
        // negative and has no root, so dashes are printed.
        d += g.weight[m] * (b[c] * b[c] - var[c]);
      }
      if (d < 0) msg_print("  ---");
      else msg_print(par.tfmt_str.c_str(), std::sqrt(d));
      msg_print("\n");
    }
  }
  // The value stored here is the norm of the residuals, not its square. The covariance matrix is
  // stored only if there is one, while the coefficients are stored in any case.
  mp_putlog(rnorml);
  mp_putpar(p, b);
  if (cov) mp_putcov(p, V);
  mp_report();
  cmd_reset();
  return 0;
}
