// Data-matrix commands: data, data1, clear, tsel=, cwt, dblock and repsel,
// with the selection, weight and block state they keep.
#include "data/dmcmd.h"
#include "core/cmd.h"
#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/shared.h"
#include "data/datamatrix.h"
#include "data/namelist.h"
#include "data/vartab.h"
#include "ehist/episode.h"
#include "ehist/seq/seq.h"
#include "expr/compile.h"
#include "graph/gdata.h"
#include "matrix/mxexpr.h"
#include "matrix/mxtab.h"
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Runs the commands that decide which cases are visible, how they are weighted and how they are
// grouped into blocks. A selection is an index map that dm_row applies to each cell access, with
// dm_noc as its length; tsel and repsel each switch the other off, so one map at most is active.
// Changing the map releases the data derived from the visible cases through dm_viewfree, and tsel
// and repsel then bring the weight sum and factor in line. dblock must come before repsel, which
// repeats or picks cases block by block.
int bnoc = 0;
// Zero-based block number of each visible case; the numbers never fall from one case to the next.
int* dblock_num = nullptr;
std::int64_t dblock_size = 0;
int tsel_on = 0;
// Stored row of each visible case. Only the first dm_noc entries are meaningful, since the buffer
// is sized for all stored cases.
int* tsel_map = nullptr;
int repsel_on = 0;
int* repsel_map = nullptr;
std::int64_t repsel_size = 0;
// The value of dm_noc before the replicate selection, put back by repsel_off.
int repsel_noc = 0;

int cwt_var = -1;
// Multiplier for the raw values of the weight variable; 1 unless the weights are normalized.
double cwt_factor = 1.0;
double cwt_sum = 0.0;
// Requested sum of weights; 0 means no normalization.
double cwt_wnorm = 0.0;

namespace {

BookedVec<int> tsel_buf;
BookedVec<int> repsel_buf;
BookedVec<int> dblock_buf;

void tsel_free() {
  tsel_buf.release();
  tsel_map = nullptr;
}

// Falls back to unit weights, whose sum is the number of visible cases. cwt_wnorm is left alone,
// so a caller that drops the weights for good clears it itself.
void cwt_off() {
  cwt_var = -1;
  cwt_sum = dm_noc;
  cwt_factor = 1.0;
}

// The commands return through here, so cmd_reset runs on success and on failure alike. Text that
// points into cmdbuf has to be used before this call.
int done(int r) {
  cmd_reset();
  return r;
}

}  // namespace

// ---------------------------------------------------------------- state

void dm_viewfree(int message) {
  ep_free(message);
  seq_freeall(message);
  if (!GD_PERM) gdd_free(message);
}

// Mode 0 is silent, 1 reports the change and 2 also prints the case count. The derived data go
// first, while the old selection is still in force.
int tsel_off(int mode) {
  if (!tsel_on) return 0;
  dm_viewfree(mode != 0 ? 1 : 0);
  tsel_free();
  tsel_on = 0;
  dm_noc = dm_ncases;
  if (mode >= 1) msg_print("Temporary case selection turned off.\n");
  if (mode == 2) msg_print("Number of cases: %d\n", dm_noc);
  return 0;
}

// Makes room for n block numbers, or drops them when n <= 0. A buffer that already has n entries
// is reused with its old contents, so the caller must fill it. If memory runs out, bnoc is 0 and
// repsel will ask for a new dblock.
int dblock_alloc(std::int64_t n) {
  if (n <= 0) {
    dblock_buf.release();
    dblock_num = nullptr;
    dblock_size = 0;
    bnoc = 0;
    return 0;
  }
  if (static_cast<std::int64_t>(dblock_buf.size()) != n) {
    dblock_buf.release();
    dblock_num = nullptr;
    dblock_size = 0;
    if (!dblock_buf.resize(static_cast<std::size_t>(n))) {
      bnoc = 0;
      err_report(ERR_NOMEM, 1);
      return -1;
    }
  }
  dblock_num = dblock_buf.data();
  dblock_size = n;
  return 0;
}

int repsel_alloc(std::int64_t n) {
  // Cleared before the buffer is touched, so that dm_row cannot index a released map. dm_noc is
  // not restored here; repsel_off does that.
  repsel_on = 0;
  if (n <= 0) {
    repsel_buf.release();
    repsel_map = nullptr;
    repsel_size = 0;
    return 0;
  }
  if (static_cast<std::int64_t>(repsel_buf.size()) != n) {
    repsel_buf.release();
    repsel_map = nullptr;
    repsel_size = 0;
    if (!repsel_buf.resize(static_cast<std::size_t>(n))) {
      err_report(ERR_NOMEM, 1);
      return -1;
    }
  }
  repsel_map = repsel_buf.data();
  repsel_size = n;
  return 0;
}

void repsel_off() {
  if (repsel_on && dm_exists) {
    // repsel switches tsel off before it starts, so the saved count has to be the number of stored
    // cases. A difference means that cases were added or removed while the replicate selection was
    // active.
    if (repsel_noc != dm_ncases) fatal(100);
    dm_noc = repsel_noc;
    msg_trace("Repsel turned off.\n");
  }
  repsel_alloc(0);
}

void cwt_reset() {
  cwt_var = -1;
  cwt_factor = 1.0;
  cwt_sum = 0.0;
  cwt_wnorm = 0.0;
}

// Recomputes sum and factor over the cases visible now, so it has to run after dm_noc and the map
// have changed. A negative weight or a sum near zero turns the weights off and returns -1.
int cwt_check() {
  cwt_sum = dm_noc;
  cwt_factor = 1.0;
  if (cwt_var < 0) return 0;
  double sum = 0.0;
  for (int i = 0; i < dm_noc; i++) {
    double w = dm_getval(cwt_var, i);
    if (w < 0.0) {
      msg_print("Error: found negative weight in case %d (command ignored).\n", i + 1);
      cwt_off();
      return -1;
    }
    sum += w;
  }
  msg_print("New case weights. Sum of weights: %lg", sum);
  // Written as a negated comparison so that a NaN sum is refused too.
  if (!(sum > mach_eps)) {
    msg_print(" (weights will not be used).\n");
    cwt_off();
    return -1;
  }
  if (cwt_wnorm > 0.0) {
    cwt_sum = cwt_wnorm;
    // Raw weights that sum to 50 with a requested sum of 100 give a factor of 2.
    cwt_factor = cwt_wnorm / sum;
    msg_print(", adjusted to: %lg\n", cwt_wnorm);
  } else {
    cwt_sum = sum;
    msg_print("\n");
  }
  return 0;
}

// ---------------------------------------------------------------- data, data1

int data(int flag) {
  if (cmd_echo(0) != 0) return done(-1);
  if (!dm_exists) {
    msg_print("No data matrix defined.\n");
    return done(0);
  }
  msg_print("Number of cases in data matrix: %d\n", dm_ncases);
  if (tsel_on) msg_print("Selected with tsel command: %d\n", dm_noc);
  msg_print("Number of variables: %d\n", vt_nvar);
  msg_print("Number of namelists: %d\n", nl_n);
  if (flag) {
    msg_print("\n");
    vt_list(-1);
    if (nl_n > 0) {
      msg_print("\nNamelist%s\n", nl_n > 1 ? "s" : "");
      // The first loop finds the longest name, so that the equal signs line up in the second.
      int w = 0;
      for (int k = 0; k < NL_MAX; k++)
        if (nl_count(k) > 0) w = imax(w, static_cast<int>(std::strlen(nl_getname(k))));
      for (int k = 0; k < NL_MAX; k++) {
        int n = nl_count(k);
        if (n <= 0) continue;
        const std::int16_t* m = nl_members(k);
        msg_print("%-*s = %s", w, nl_getname(k), vt_getname(m[0]));
        for (int i = 1; i < n; i++) msg_print(",%s", vt_getname(m[i]));
        msg_print("\n");
      }
    }
  }
  return done(0);
}

// ---------------------------------------------------------------- clear

int clear() {
  if (cmd_echo(0) != 0) return done(-1);
  if (!dm_exists) {
    msg_print("No data matrix (command ignored).\n");
    return done(0);
  }
  bool wgt = false, ep = false, seq = false, gd = false;
  if (std::strcmp(cmdbuf, "clear") == 0) {
    // Has to come before the matrix is emptied, because repsel_off still needs dm_exists and the
    // case counts.
    repsel_off();
    vt_clearall();
    wgt = cwt_var >= 0;
    ep = seq = gd = true;
  } else if (std::strncmp(cmdbuf, "clear=", 6) == 0 && cmdbuf[6] != '\0') {
    int n = 0, ngroup = 0;
    const char* e = vl_parse(cmdbuf + 6, &n, 1, &ngroup);
    if (n > 0 && ngroup > 0) {
      err_report(ERR_VARLIST_BRACKETS, 1);
      vl_alloc(0);
      return done(-1);
    }
    if (n <= 0) {
      vl_alloc(0);
      return done(-1);
    }
    if (*e != '\0') {
      err_report(ERR_UNDEF_VAR, 1);
      vl_alloc(0);
      return done(-1);
    }
    // Copied because vl_alloc(0) gives up the parser's buffer before the loop starts.
    std::vector<int> list(vl_buf, vl_buf + n);
    vl_alloc(0);
    for (int v : list) {
      if (vt_getkind(v) == VK_NONE) continue;  // named twice: deleted already
      // The uses of a variable are noted while it still exists; weights and derived data are
      // released once, after the loop.
      if (v == cwt_var) wgt = true;
      if (ep_usesvar(v)) ep = true;
      if (seq_usesvar(v)) seq = true;
      if (gdd_usesvar(v)) gd = true;
      // Namelists hold slot numbers, so a list with a deleted member is removed as a whole.
      for (int k = 0; k < NL_MAX; k++) {
        int c = nl_count(k);
        const std::int16_t* m = nl_members(k);
        bool holds = false;
        for (int i = 0; i < c && !holds; i++) holds = m[i] == v;
        if (holds) {
          msg_print("Removed namelist: %s\n", nl_getname(k));
          nl_delete(k);
        }
      }
      vt_delete(v);
    }
  } else {
    err_report(ERR_SYNTAX, 1);
    return done(-1);
  }
  // Resets the matrix once no variable is left. The selections are switched off before the
  // counters are zeroed, since tsel_off sets dm_noc from dm_ncases and repsel_off compares against
  // it. After a reset dm_exists is 0, so the second call does nothing.
  auto whole = [&]() {
    if (vt_nvar != 0 || !dm_exists) return;
    msg_print("Deleted whole data matrix. ");
    tsel_off(0);
    repsel_off();
    vt_clearall();
    dm_exists = dm_nrows = dm_ncases = dm_noc = 0;
  };
  whole();
  if (wgt && cwt_var >= 0) {
    cwt_var = -1;
    cwt_sum = 0.0;
    cwt_wnorm = 0.0;
    cwt_factor = 1.0;
    msg_print("Previously defined case weights turned off.\n");
  }
  if (gd && !GD_PERM) gdd_free(1);
  if (ep) ep_free(1);
  if (seq) seq_freeall(1);
  // Freeing the episode data deletes its variables; the matrix may be empty now.
  whole();
  mem_print();
  return done(0);
}

// ---------------------------------------------------------------- tsel=

int tsel() {
  if (cmd_echo(0) != 0) return done(-1);
  if (!dm_exists) {
    msg_print("No data matrix (command ignored).\n");
    return done(0);
  }
  if (std::strcmp(cmdbuf, "tsel=off") == 0) {
    if (tsel_on) {
      tsel_off(2);
      cwt_check();
    } else {
      msg_print("No active case selection (command ignored).\n");
    }
    return done(0);
  }
  // Either branch leaves no selection active, so below this point dm_noc equals dm_ncases and a
  // case index is a stored row.
  if (tsel_on) {
    tsel_off(1);
  } else {
    dm_viewfree(1);
    repsel_off();
  }
  const char* text = cmdbuf + 5;
  // The earlier selection is already gone, so a failure leaves all stored cases visible, with the
  // weights recomputed for them.
  auto fail = [&]() {
    tsel_free();
    tsel_on = 0;
    dm_noc = dm_ncases;
    cwt_check();
    return done(-1);
  };
  // Case-wise expression, or else a matrix expression of NOC x 1.
  std::vector<int> code, index;
  std::vector<double> value;
  bool casewise = false;
  int cr = *text ? ex_compile(text, 0) : -1;
  if (cr >= 0 && ex_ncode >= 1) {
    casewise = true;
    for (int i = 0; i < ex_ncode; i++) {
      // The absolute value makes the range test cover negative codes as well.
      int a = std::abs(ex_code[i]);
      if (a >= 1500 && a <= 1899) {
        msg_print("Error: tsel expressions may not contain type 2 operators.\n");
        return fail();
      }
    }
    // The compiled expression is copied out of the shared ex_ buffers, so the case loop does not
    // depend on them staying unchanged.
    code.assign(ex_code, ex_code + ex_ncode);
    value.assign(ex_value, ex_value + ex_ncode);
    index.assign(ex_index, ex_index + ex_ncode);
  } else {
    int rows = 0, cols = 0, iv = 0;
    if (!*text || mx_exprparse(text, &rows, &cols, &iv) != 0) {
      msg_print("Error: can't evaluate the tsel expression.\n");
      return fail();
    }
    if (rows != dm_ncases || cols != 1) {
      msg_print("Error: matrix expression must result in NOC x 1 matrix.\n");
      msg_print("Found a %d x %d matrix.\n", rows, cols);
      return fail();
    }
    // One element more than rows, because case i is read from position i + 1.
    if (wk_d1_alloc(static_cast<std::int64_t>(rows) + 1) != 0) return fail();
    if (mx_expreval(0, rows, 1, wk_d1.data(), 0, nullptr) != 0) {
      msg_print("Error: can't evaluate the tsel expression.\n");
      return fail();
    }
  }
  msg_print("New temporary case selection: %s\n", text);
  // Sized for the worst case, in which every stored case is selected.
  if (!tsel_buf.resize(static_cast<std::size_t>(dm_ncases > 0 ? dm_ncases : 1))) {
    err_report(ERR_NOMEM, 1);
    return fail();
  }
  tsel_map = tsel_buf.data();
  int n = 0;
  double wsum = 0.0, rawsum = 0.0;
  for (int i = 0; i < dm_ncases; i++) {
    double x;
    if (casewise) {
      int e = ex_eval(i, static_cast<int>(code.size()), code.data(), value.data(), index.data(), &x,
                      0, 0, 0, 0, 0);
      if (e != 0) {
        msg_print("Error: can't evaluate tsel expression in case %d.\n", i + 1);
        ex_eerror(e);
        return fail();
      }
    } else {
      x = wk_d1[i + 1];
    }
    // Values within the tolerance of zero count as false; negative values beyond it select the
    // case, and NaN does not.
    if (std::fabs(x) > mach_eps1000) {
      // Rows are taken in ascending order: if rows 1, 4 and 5 qualify, the map is 1, 4, 5 and
      // visible case 1 is row 4.
      tsel_map[n++] = i;
      if (cwt_var >= 0) {
        // tsel_on is still 0 here, so i addresses the stored row and not an entry of the
        // half-filled map.
        double w = dm_getval(cwt_var, i);
        rawsum += w;
        wsum += w * cwt_factor;
      }
    }
  }
  if (n == 0) {
    msg_print("Error: number of selected cases is zero.\n");
    return fail();
  }
  if (cwt_var >= 0 && !(wsum > mach_eps1000)) {
    msg_print("Error: sum of weights for selected cases is almost zero.\n");
    return fail();
  }
  msg_print("Number of selected cases: %d\n", n);
  dm_noc = n;
  // Switched on only after every check has passed and the map is complete.
  tsel_on = 1;
  if (cwt_var < 0) {
    cwt_sum = n;
    cwt_factor = 1.0;
    cwt_wnorm = 0.0;
  } else {
    msg_print("Corresponding sum of weights: %lg", wsum);
    if (cwt_wnorm > 0.0) {
      // The factor applies to the weight variable's own values.
      cwt_sum = cwt_wnorm;
      // A raw sum of 20 over the selected cases and a requested sum of 100 give a factor of 5.
      cwt_factor = rawsum > 0.0 ? cwt_wnorm / rawsum : cwt_wnorm / wsum;
      msg_print(" (adjusted to: %lg).\n", cwt_wnorm);
    } else {
      cwt_sum = wsum;
      cwt_factor = 1.0;
      msg_print("\n");
    }
  }
  return done(0);
}

// ---------------------------------------------------------------- cwt

int cwt() {
  if (cmd_echo(0) != 0) return done(-1);
  if (!dm_exists) {
    msg_print("No data matrix (command ignored).\n");
    return done(0);
  }
  // The previous weights and their normalization are dropped before the new text is examined, so a
  // command that fails leaves the cases unweighted.
  cwt_wnorm = 0.0;
  bool had = cwt_var >= 0;
  if (had) {
    msg_print("Previously defined case weights turned off.\n");
    cwt_off();
  }
  if (std::strcmp(cmdbuf, "cwt=off") == 0) {
    if (!had) msg_print("No case weights defined (command ignored).\n");
    return done(0);
  }
  const char* p = cmdbuf + 3;
  if (*p == '(') {
    const char* close = std::strchr(p, ')');
    // Without a closing bracket the text is empty and ends in the syntax error, so close is not
    // null where it is used further down.
    std::string in = close ? std::string(p + 1, close) : std::string();
    if (in == "wnorm") {
      // Normalizing to the number of visible cases makes the average weight 1: 200 cases with a
      // raw sum of 400 get a factor of 0.5.
      cwt_wnorm = dm_noc;
    } else if (in.compare(0, 6, "wnorm=") == 0 && in.size() > 6) {
      char* end = nullptr;
      double x = std::strtod(in.c_str() + 6, &end);
      // The number must use up the whole text and be positive and finite.
      if (*end != '\0' || !(x > 0.0) || !std::isfinite(x)) {
        err_report(ERR_SYNTAX, 1);
        return done(-1);
      }
      cwt_wnorm = x;
    } else {
      err_report(ERR_SYNTAX, 1);
      return done(-1);
    }
    p = close + 1;
  }
  if (*p != '=' || p[1] == '\0') {
    cwt_wnorm = 0.0;
    err_report(ERR_SYNTAX, 1);
    return done(-1);
  }
  p++;
  int v = vt_lookup(p, static_cast<int>(std::strlen(p)));
  if (v < 0) {
    cwt_wnorm = 0.0;
    msg_print("Error: undefined variable.\n");
    return done(-1);
  }
  cwt_var = v;
  int r = cwt_check();
  // Weights that were refused must not leave a normalization behind for a later cwt_check or tsel.
  if (r != 0) cwt_wnorm = 0.0;
  return done(r);
}

// ---------------------------------------------------------------- dblock

int dblock() {
  if (cmd_echo(0) != 0) return done(-1);
  if (!dm_exists) {
    err_report(ERR_NO_DATA, 1);
    return done(0);
  }
  if (par_parse(cmdbuf + 6, RHS_VLIST, 0) != 0) {
    // A command that cannot be parsed also discards the blocks of an earlier dblock.
    dblock_alloc(0);
    return done(-1);
  }
  // Remembered because repsel_off clears the flag. tsel_off releases the derived data itself,
  // whereas repsel_off does not.
  bool was = repsel_on != 0;
  tsel_off(0);
  repsel_off();
  if (was) dm_viewfree(1);
  bnoc = 0;
  if (dblock_alloc(dm_noc) != 0) return done(-1);
  int nb = 0;
  if (dm_noc > 0) {
    const int nv = par.v_n;
    // Without variables each case is a block of its own.
    if (nv == 0) {
      for (int i = 0; i < dm_noc; i++) dblock_num[i] = i;
      nb = dm_noc;
    } else {
      std::vector<double> cur(static_cast<std::size_t>(nv));
      // Blocks are runs of neighbouring cases with equal values, not groups over the whole data.
      // Values 1, 1, 2, 1 give the numbers 0, 0, 1, 2 and thus three blocks.
      for (int j = 0; j < nv; j++) cur[j] = dm_getval(par.v[j], 0);
      int b = 0;
      dblock_num[0] = 0;
      for (int i = 1; i < dm_noc; i++) {
        bool diff = false;
        for (int j = 0; j < nv; j++)
          if (dm_getval(par.v[j], i) != cur[j]) diff = true;
        if (diff) {
          b++;
          for (int j = 0; j < nv; j++) cur[j] = dm_getval(par.v[j], i);
        }
        dblock_num[i] = b;
      }
      nb = b + 1;
    }
  }
  if (par.mdef_set) {
    int k = dm_noc > 0 ? mx_create(par.mdef_name, dm_noc, 1) : -1;
    if (k < 0) {
      if (dm_noc <= 0) mx_error(2);
      dblock_alloc(0);
      return done(-1);
    }
    double* d = mx_data(k);
    // The matrix shows the block numbers counted from 1, while dblock_num counts from 0.
    for (int i = 0; i < dm_noc; i++) d[i + 1] = dblock_num[i] + 1.0;
    mx_setdef(k, cmdbuf);
  }
  // Set only now, so a failure on the way leaves bnoc at 0 and repsel refuses to run.
  bnoc = nb;
  msg_trace("Found %d block(s).\n", nb);
  return done(0);
}

// ---------------------------------------------------------------- repsel

int repsel() {
  if (cmd_echo(0) != 0) return done(-1);
  if (par_parse(cmdbuf + 6, RHS_TEXT, 1) != 0 || par.par_text_len <= 0) return done(-1);
  std::string text(par.par_text.data(), static_cast<std::size_t>(par.par_text_len));
  bool was = repsel_on != 0;
  repsel_off();
  if (was) dm_viewfree(1);
  // Tested after repsel_off, which has already done the work, and before the data check, so it
  // also succeeds without a data matrix.
  if (text == "off") return done(0);
  if (!dm_exists) {
    err_report(ERR_NO_DATA, 1);
    return done(-1);
  }
  if (bnoc <= 0) {
    msg_print("Error: need a previous dblock command.\n");
    return done(-1);
  }
  int rows = 0, cols = 0, iv = 0;
  const char* e = mx_args(text.c_str(), 1, 0, &rows, &cols, &iv);
  if (!e) return done(-1);
  if (mx_opcols[0] != 1) {
    mx_argsfree();
    mx_error(7);
    return done(-1);
  }
  if (*e != '\0') {
    mx_argsfree();
    mx_error(0);
    return done(-1);
  }
  // The matrix supplies one value per block, in block order.
  if (mx_oprows[0] != bnoc) {
    msg_print("Error: number of blocks is %d, found %d rows.\n", bnoc, mx_oprows[0]);
    mx_argsfree();
    return done(-1);
  }
  // The values are copied because mx_argsfree gives up the operands.
  std::vector<double> rowv(static_cast<std::size_t>(bnoc));
  for (int b = 0; b < bnoc; b++) rowv[b] = mx_opdata[0][b + 1];
  mx_argsfree();
  // Comes before the size test below, since it may change dm_noc.
  tsel_off(0);
  // The block numbers must describe the cases walked now.
  if (dblock_size != dm_noc) {
    msg_print("Error: need a previous dblock command.\n");
    return done(-1);
  }
  const int idv = par.id;
  constexpr std::int64_t maxcases = INT32_MAX;
  // Two passes over the same walk: count, then fill.
  std::int64_t total = 0;
  // The first pass only counts and allocates the map; the second fills it. repsel_on stays 0
  // throughout, so dm_getval reads the unreplicated cases in both.
  for (int pass = 0; pass < 2; pass++) {
    std::int64_t k = 0;
    int i = 0, b = 0;
    while (i < dm_noc) {
      int j = i;
      while (j < dm_noc && dblock_num[j] == dblock_num[i]) j++;
      double rv = b < bnoc ? rowv[b] : 0.0;
      if (idv < 0) {
        // The repeat count is truncated: 2.7 gives 2, and values below 1 or NaN give 0. The cap
        // keeps the conversion in range and the product with the block length within 64 bits.
        std::int64_t reps = rv >= 1.0 ? (rv < 4.0e9 ? static_cast<std::int64_t>(rv) : 4000000000LL) : 0;
        if (pass == 0) {
          k += reps * (j - i);
          // Checked after each block, so the running total cannot overflow before the limit is
          // noticed.
          if (k > maxcases) {
            err_report(ERR_NOMEM, 1);
            return done(-1);
          }
        } else {
          // The block is repeated as a unit: cases 4 and 5 taken twice become 4, 5, 4, 5.
          for (std::int64_t r = 0; r < reps; r++)
            for (int c = i; c < j; c++) repsel_map[k++] = c;
        }
      } else {
        // With an id variable the matrix value picks cases instead of counting repeats: each case
        // of the block whose id matches within the tolerance is taken once.
        for (int c = i; c < j; c++)
          if (std::fabs(dm_getval(idv, c) - rv) <= mach_sqrteps) {
            if (pass == 1) repsel_map[k] = c;
            k++;
          }
      }
      i = j;
      b++;
    }
    if (pass == 0) {
      total = k;
      if (total == 0) {
        msg_print("Error: selected number of cases is zero.\n");
        return done(-1);
      }
      if (repsel_alloc(total) != 0) return done(-1);
    }
  }
  dm_viewfree(1);
  // The old count is saved before it is overwritten; repsel_off needs it to return to the full
  // data.
  repsel_noc = dm_noc;
  dm_noc = static_cast<int>(total);
  repsel_on = 1;
  msg_trace("Selected %d cases.\n", dm_noc);
  // Runs with the map active, so a repeated case adds its weight once per copy.
  cwt_check();
  return done(0);
}
