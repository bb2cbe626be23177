// Recoding and dummy variables: recode and ndvar.
#include "data/recode.h"
#include "core/cmd.h"
#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/scan.h"
#include "core/shared.h"
#include "core/tuple.h"
#include "data/datamatrix.h"
#include "data/dmcmd.h"
#include "data/namelist.h"
#include "data/vartab.h"
#include "ehist/episode.h"
#include "expr/compile.h"
#include "expr/range.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Every exit of the two command handlers below passes through here, so the command buffer is reset
// on success and on error alike; the result code is handed back unchanged.
int done(int r) {
  cmd_reset();
  return r;
}

// Length of a valid name of at most 16 characters at p that ends where the
// item's next part begins (one of the characters of stops), else 0.
int name_at(const char* p, const char* stops) {
  // The length must be checked before the character after the name is looked at. With stops "[=",
  // "x1[8.2]=y" gives 2; with empty stops the name must fill the rest of the text, so "x1+y" gives
  // 0.
  int n = vt_namelen(p);
  if (n == 0 || n > VT_NAMEMAX) return 0;
  if (p[n] != '\0' && !std::strchr(stops, p[n])) return 0;
  return n;
}

// The items of a command "key(item,item,...)": the end of the item at p
// (a ',' or ')' outside brackets, or the end of the text).
const char* item_end(const char* p) {
  // When skip_item finds no end, the rest of the text is taken as the item. The callers' loops
  // then stop at the terminating zero instead of at ')', and the test after the loop reports the
  // syntax error.
  const char* e = skip_item(p);
  return e ? e : p + std::strlen(p);
}

double pct(int n) { return dm_noc > 0 ? 100.0 * n / dm_noc : 0.0; }

}  // namespace

// For the integer types the value is converted and compared with itself: 2.5 cannot equal a whole
// number and 200 lies outside the 8-bit range, so both are misfits. NaN compares unequal to
// everything and is a misfit there too. The 4-byte float case accepts infinities and NaN and tests
// magnitude only, so 0.1 fits although a float stores it rounded.
int dm_fits(double x, int stype) {
  switch (stype) {
    case 0: return x == 0.0 || x == 1.0;
    case 1: return x == static_cast<double>(dm_toint8(x));
    case 2: return x == static_cast<double>(dm_toint16(x));
    case 5: return x == static_cast<double>(dm_toint32(x));
    case 4: return !std::isfinite(x) || std::fabs(x) <= 3.4028234663852886e38;
    default: return 1;
  }
}

// ---------------------------------------------------------------- recode

int recode() {
  // Works through the items from left to right and finishes each one, stored values included,
  // before parsing the next. A later expression therefore reads what an earlier item stored, and
  // an error in a later item leaves the earlier recodes in place.
  if (cmd_echo(0) != 0) return done(-1);
  if (!dm_exists) {
    err_report(ERR_NO_DATA, 1);
    return done(-1);
  }
  if (cmdbuf[6] != '(') {
    err_report(ERR_SYNTAX, 1);
    return done(-1);
  }
  // Scratch column for the computed values, one per visible case, allocated once and reused by
  // each item. The minimum of one keeps the request positive when there are no cases.
  if (wk_d1_alloc(dm_noc > 0 ? dm_noc : 1) != 0) return done(-1);
  double* out = wk_d1.data();
  int bvar = -1;
  int nrec = 0;
  const char* p = cmdbuf + 7;
  std::string item, expr;
  std::vector<char> rew;
  while (*p && *p != ')') {
    const char* e = item_end(p);
    item.assign(p, e);
    const char* q = item.c_str();
    // This test comes before the name of a target is parsed, so "dblock=" is always read as the
    // option and a variable called dblock cannot be recoded here.
    if (std::strncmp(q, "dblock=", 7) == 0) {
      int n = name_at(q + 7, "");
      if (n == 0) {
        msg_print("Error: %s.\n", q);
        return done(-1);
      }
      int v = vt_lookup(q + 7, n);
      if (v < 0) {
        msg_print("Undefined variable: %s.\n", q);
        return done(-1);
      }
      if (vt_kind[v] == VK_STRING) {
        msg_print("Error: cannot use string variables for dblock.\n");
        return done(-1);
      }
      // Block mode applies to the items that follow, until another dblock= replaces the variable;
      // items to its left were already evaluated over all cases at once.
      bvar = v;
      msg_print("Block mode with variable: %s\n", vt_name[v]);
    } else {
      int n = name_at(q, "[=");
      if (n == 0) {
        msg_print("Error (in variable name?): %s.\n", q);
        return done(-1);
      }
      const char* r = q + n;
      int w = 0, d = 0;
      bool fmt = false;
      if (*r == '[') {
        int used = 0;
        // sscanf does not count %n in its result, so "[8.2" without the closing bracket still
        // returns 2. Only used, which then stays 0, shows that the ']' was not matched.
        if (std::sscanf(r, "[%d.%d]%n", &w, &d, &used) != 2 || used == 0) {
          err_report(ERR_SYNTAX, 1);
          return done(-1);
        }
        r += used;
        fmt = true;
      }
      if (*r != '=') {
        err_report(ERR_SYNTAX, 1);
        return done(-1);
      }
      r++;
      int v = vt_lookup(q, n);
      if (v < 0) {
        msg_print("Undefined variable: %s.\n", q);
        return done(-1);
      }
      if (vt_kind[v] == VK_STRING || vt_kind[v] == VK_CONST) {
        msg_print("Recoding: %s\n", q);
        msg_print("Error: cannot recode numerical constants and strings.\n");
        return done(-1);
      }
      // New values are written into the variable's own column further down, so a variable in any
      // other state is refused.
      if (vt_state[v] != VS_COLUMN) {
        msg_print("Recoding: %s\n", q);
        err_report(ERR_TYPE5, 1);
        return done(-1);
      }
      if (*r == '\0') {
        msg_print("Syntax error: %s\n", q);
        return done(-1);
      }
      expr = r;
      if (expr.find("then") != std::string::npos) {
        // The rewritten condition can be longer than its source, so the buffer gets twice the
        // length plus a reserve. The result replaces expr, so it is also what gets compiled,
        // printed and kept as the new definition.
        rew.assign(2 * expr.size() + 100, '\0');
        vt_ifrewrite(r, rew.data());
        expr = rew.data();
      }
      int cr = ex_compile(expr.c_str(), 0);
      if (cr < 0 || ex_ncode <= 0) {
        msg_print("Syntax error (%d) in: %s\n", cr, q);
        if (cr < 0) ex_cerror(cr);
        return done(-1);
      }
      // The compiler leaves its program in global arrays. The local copies keep this program
      // intact whatever the later calls do with those arrays.
      std::vector<int> code(ex_code, ex_code + ex_ncode), index(ex_index, ex_index + ex_ncode);
      std::vector<double> value(ex_value, ex_value + ex_ncode);
      const int ncode = ex_ncode;
      msg_print("Recoding: ");
      vt_prname(v);
      msg_print(" = %s\n", expr.c_str());
      int nv = 0, nc = 0, nb = 0, ne = 0;
      // Counts the kinds of terms in the program. A positive nc or ne makes the expression
      // unusable here; nb is kept and later decides whether the variable is marked as a block
      // variable.
      ex_kinds(ncode, code.data(), &nv, &nc, &nb, &ne, 0);
      if (nc > 0) {
        err_report(ERR_CJ_TERMS, 1);
        return done(-1);
      }
      if (ne > 0) {
        err_report(ERR_TYPE5, 1);
        return done(-1);
      }
      // All values are computed before any is stored, so that the
      // expression reads the old values and a failure changes nothing.
      int er = 0;
      if (dm_noc < 1) {
        er = 96;
      } else if (bvar < 0) {
        er = v_eval2(-1, ncode, code.data(), value.data(), index.data(), out, 0, dm_noc, 0, 0);
      } else {
        // A block is a run of adjacent cases whose dblock value equals that of the run's first
        // case within mach_sqrteps. The data are not sorted: values 1,1,2,1 give three blocks,
        // cases 0-1, 2 and 3. Starting end at first + 1 guarantees progress even if the value is
        // NaN. Results go to out + first, so out stays indexed by case.
        int first = 0, block = 0;
        while (first < dm_noc && er == 0) {
          double b0 = dm_getval(bvar, first);
          int end = first + 1;
          while (end < dm_noc && std::fabs(dm_getval(bvar, end) - b0) <= mach_sqrteps) end++;
          er = v_eval2(-1, ncode, code.data(), value.data(), index.data(), out + first, first, end, 0,
                       block);
          first = end;
          block++;
        }
      }
      if (er != 0) {
        msg_print("Error: can't evaluate expression.\n");
        ex_eerror(er);
        return done(-1);
      }
      // A value that does not fit is still stored in whatever form the column can hold; it is only
      // counted for the warning. The test has to use out, since the column no longer shows the
      // computed value.
      int misfit = 0;
      const int st = vt_stype[v];
      for (int i = 0; i < dm_noc; i++) {
        if (!dm_fits(out[i], st)) misfit++;
        dm_setval(out[i], v, i);
      }
      if (misfit > 0)
        msg_print("Warning: %d value(s) of %s do not fit its storage type.\n", misfit, vt_name[v]);
      // The old definition is freed only once the new buffer exists, so vt_def never points to
      // released memory. If malloc fails, the old text stays although the values are new. The
      // buffer has to come from malloc because definitions are released with free.
      char* nd = static_cast<char*>(std::malloc(expr.size() + 1));
      if (nd) {
        std::memcpy(nd, expr.c_str(), expr.size() + 1);
        std::free(vt_def[v]);
        vt_def[v] = nd;
      }
      vt_kind[v] = static_cast<std::int8_t>(nb > 0 ? VK_BLOCK : VK_ORDINARY);
      // Without "[w.d]" in the item the variable keeps its print format. pf_build receives the
      // addresses of w and d and may adjust them, so they are stored after the call.
      if (fmt) {
        std::string f;
        pf_build(&w, &d, f, 0, ' ', 0);
        vt_pwidth[v] = w;
        vt_pdec[v] = d;
        std::snprintf(vt_pfmt[v], VT_PFMTSIZE, "%s", f.c_str());
      }
      nrec++;
      // Episodes, their transition table and sort index were built from
      // the old values: they go, as with clear.
      if (ep_usesvar(v)) {
        msg_print("Episode data depend on %s; run edef again.\n", vt_name[v]);
        ep_free(1);
      }
    }
    p = e;
    if (*p == ',') p++;
  }
  if (*p != ')') {
    err_report(ERR_SYNTAX, 1);
    return done(-1);
  }
  if (nrec == 0)
    msg_print("Nothing done.\n");
  else if (tsel_on && dm_noc < dm_ncases)
    msg_print("Warning: used only a subset of data matrix cases.\n");
  return done(0);
}

// ---------------------------------------------------------------- ndvar

namespace {

// Defines one dummy variable "name<0>[2.0]=definition"; its slot, or -1
// after a message.
int dummy_define(const std::string& name, const std::string& def) {
  // The length test comes first, so the lookup only sees names of legal length, and the second
  // message repeats the test to tell the two causes apart.
  if (name.size() > static_cast<std::size_t>(VT_NAMEMAX) ||
      vt_lookup(name.c_str(), static_cast<int>(name.size())) >= 0) {
    msg_print("Error: cannot create variable: %s\n", name.c_str());
    msg_print(name.size() > static_cast<std::size_t>(VT_NAMEMAX) ? "Exceeded max length of variable names.\n"
                                                                  : "Variable name already used.\n");
    return -1;
  }
  // For name "D3" and definition "V[3]" the text is "D3<0>[2.0]=V[3]". The slot is read before
  // vt_define and returned as that of the new variable, which relies on vt_define filling the
  // first free slot.
  std::string text = name + "<0>[2.0]=" + def;
  int v = vt_freeslot();
  if (v < 0 || vt_define(text.c_str(), 0) != 0) {
    msg_print("Error: cannot create: %s\n", text.c_str());
    return -1;
  }
  return v;
}

// NAME=dum(V): one dummy per value of V.  0 or -1 after a message.
int ndvar_dum(const std::string& nlname, int var) {
  // There cannot be more distinct values than cases, so dm_noc bounds the table. The extra element
  // is needed because the entries are counted from 1.
  const int cap = dm_noc;
  if (cap < 1 || wk_i1_alloc(cap + 1) != 0 || wk_i2_alloc(cap + 1) != 0 || wk_i3_alloc(cap + 1) != 0) {
    msg_print("Error: cannot create frequency distribution for %s\n", vt_name[var]);
    return -1;
  }
  std::int16_t vars[1] = {static_cast<std::int16_t>(var)};
  int nd = tab_vars(1, vars, cap, wk_i1.data(), wk_i2.data(), wk_i3.data(), -1, nullptr);
  if (nd <= 0) {
    msg_print("Error: cannot create frequency distribution for %s\n", vt_name[var]);
    return -1;
  }
  // The distinct values in ascending order with their counts.
  std::vector<int> val(static_cast<std::size_t>(nd)), cnt(static_cast<std::size_t>(nd));
  for (int k = 0; k < nd; k++) {
    // wk_i3 lists the table entries in ascending order of value. If entries 1 to 3 hold 3,1,2,
    // wk_i3 holds 2,3,1 and val becomes 1,2,3. The grouping of negatives and the binary search
    // below both depend on this order.
    int t = wk_i3[k + 1];
    val[k] = wk_i1[t];
    cnt[k] = wk_i2[t];
  }
  std::vector<int> slot;   // dummies in creation order
  std::vector<int> dval;   // their value (INT_MIN for the negative dummy)
  std::vector<int> dcnt;
  std::vector<std::int16_t> pos;  // the non-negative dummies
  int neg = -1;
  for (int k = 0; k < nd; k++) {
    std::string name, def;
    // All negative values share one dummy, named with the suffix M. For values -2,-1,0,3 with
    // counts 4,1,5,2 the first pass defines it as V[-2,-1] with count 4, the second only adds 1,
    // and 0 and 3 get their own dummies. Being the smallest, the negatives always take index 0.
    if (val[k] < 0) {
      if (neg >= 0) {
        dcnt[neg] += cnt[k];
        continue;
      }
      name = nlname + "M";
      def = std::string(vt_name[var]) + "[";
      for (int j = k; j < nd && val[j] < 0; j++) {
        if (j > k) def += ",";
        def += std::to_string(val[j]);
      }
      def += "]";
    } else {
      name = nlname + std::to_string(val[k]);
      def = std::string(vt_name[var]) + "[" + std::to_string(val[k]) + "]";
    }
    // The 9 is the length of "<0>[2.0]=", which dummy_define puts between name and definition.
    if (name.size() + 9 + def.size() > 450) {
      msg_print("Error: exceeded max length of expression.\n");
      return -1;
    }
    int v = dummy_define(name, def);
    if (v < 0) return -1;
    if (vt_colalloc(v, 1) != 0) {
      msg_print("Error: insufficient memory for new variables.\n");
      return -1;
    }
    // The negative dummy is left out of pos and so does not become a member of the namelist.
    if (val[k] < 0) neg = static_cast<int>(slot.size());
    else pos.push_back(static_cast<std::int16_t>(v));
    slot.push_back(v);
    dval.push_back(val[k] < 0 ? INT32_MIN : val[k]);
    dcnt.push_back(cnt[k]);
  }
  // Set each case's dummy: binary search of its value among the values.
  for (int i = 0; i < dm_noc; i++) {
    int key = tab_key(dm_getval(var, i));
    int s;
    if (key < 0) {
      s = neg;
    } else {
      // Index 0 is skipped when it is the negative dummy. In the example above, key 3 starts with
      // lo 1 and hi 2, finds 0 at index 1, moves lo to 2 and matches there.
      int lo = neg >= 0 ? 1 : 0, hi = static_cast<int>(slot.size()) - 1;
      s = -1;
      while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (dval[mid] == key) {
          s = mid;
          break;
        }
        if (dval[mid] < key) lo = mid + 1;
        else hi = mid - 1;
      }
    }
    // Only ones are written; the zeros of the other cases must already be in the column from
    // vt_colalloc.
    if (s >= 0) dm_setval(1.0, slot[s], i);
  }
  msg_print("\nVariable: ");
  vt_prname(var);
  msg_print("\nValue        Cases   Pcnt  Dummy variable\n");
  prt_nchar('-', 41, 1);
  for (std::size_t k = 0; k < slot.size(); k++) {
    if (static_cast<int>(k) == neg) msg_print("negative  ");
    else msg_print("%8d  ", dval[k]);
    msg_print("%8d %6.2lf  ", dcnt[k], pct(dcnt[k]));
    vt_prname(slot[k]);
    msg_print("= %s\n", vt_def[slot[k]]);
  }
  // When all values are negative, pos is empty: the dummy exists, no namelist is created, and the
  // call still succeeds.
  if (!pos.empty() && nl_create(nlname.c_str(), static_cast<int>(pos.size()), pos.data()) != 0)
    return -1;
  return 0;
}

}  // namespace

// Each pair yields a variable that is 1 where both operands are nonzero after conversion to
// integer, so operands of 3 and 2 also give 1. The namelist is created last, when all its members
// exist.
int ndvar_dmul(const char* name, int n1, const std::int16_t* list1, int n2,
               const std::int16_t* list2) {
  int first = vt_freeslot();
  auto undo = [&]() {
    // If the very first definition fails, the slot is still empty and there is nothing to delete.
    if (first >= 0 && vt_getkind(first) != VK_NONE) vt_deletefrom(first);
    return -1;
  };
  msg_print("\nCases    Pcnt   Definition\n");
  prt_nchar('-', 43, 1);
  std::vector<std::int16_t> made;
  for (int i = 0; i < n1; i++) {
    for (int j = 0; j < n2; j++) {
      int a = list1[i], b = list2[j];
      // The joined name must respect the normal limit of 16 characters, so two 8-character names,
      // which make 17 with the underscore, are refused by dummy_define.
      std::string vname = std::string(vt_name[a]) + "_" + vt_name[b];
      // The definitions are joined as text, for example "V[1]&W[2]"; a variable without a
      // definition contributes an empty string.
      std::string def = std::string(vt_def[a] ? vt_def[a] : "") + "&" + (vt_def[b] ? vt_def[b] : "");
      int v = dummy_define(vname, def);
      if (v < 0) return undo();
      if (made.empty()) first = v;
      if (vt_colalloc(v, 1) != 0) {
        msg_print("Error: insufficient memory for new variables.\n");
        return undo();
      }
      made.push_back(static_cast<std::int16_t>(v));
      int n = 0;
      for (int c = 0; c < dm_noc; c++)
        if (dm_toint32(dm_getval(a, c)) != 0 && dm_toint32(dm_getval(b, c)) != 0) {
          dm_setval(1.0, v, c);
          n++;
        }
      msg_print("%6d %6.2lf   %-16s= %s\n", n, pct(n), vt_name[v], vt_def[v]);
    }
  }
  if (made.empty() || nl_create(name, static_cast<int>(made.size()), made.data()) != 0) return undo();
  return 0;
}

int ndvar() {
  if (vt_freeslot() < 0) {
    err_report(ERR_MAX_VARS, 1);
    return done(-1);
  }
  if (cmd_echo(0) != 0) return done(-1);
  msg_print("Creating dummy variables. ");
  mem_print();
  // This has to precede the items: the dummies are filled for cases 0 to dm_noc - 1, and a case
  // selection can make dm_noc smaller than the full number of cases.
  tsel_off(1);
  if (cmdbuf[5] != '(' || cmdbuf[6] == '\0') {
    err_report(ERR_SYNTAX, 1);
    return done(-1);
  }
  const char* p = cmdbuf + 6;
  std::string item;
  while (*p && *p != ')') {
    const char* e = item_end(p);
    item.assign(p, e);
    const char* q = item.c_str();
    // Taken anew for each item, so undo removes only what the failing item created; the dummies
    // and namelists of earlier items stay.
    int first = vt_freeslot();
    if (first < 0) {
      err_report(ERR_MAX_VARS, 1);
      return done(-1);
    }
    auto undo = [&](int r) {
      if (vt_getkind(first) != VK_NONE) vt_deletefrom(first);
      return done(r);
    };
    int n = name_at(q, "=");
    if (n == 0) {
      msg_print("Error (in variable name?): %s.\n", q);
      return done(-1);
    }
    std::string name(q, static_cast<std::size_t>(n));
    // The name becomes a namelist and the stem of the dummies' names, so it may clash with neither
    // a variable nor a namelist.
    if (vt_lookup(q, n) >= 0 || nl_find(name.c_str()) >= 0) {
      msg_print("Error: %s already used.\n", name.c_str());
      return done(-1);
    }
    const char* r = q + n;
    if (*r != '=') {
      msg_print("Syntax error: %s\n", q);
      return done(-2);
    }
    r++;
    if (std::strncmp(r, "dum(", 4) == 0) {
      const char* s = r + 4;
      int m = vt_namelen(s);
      int v = m > 0 && m <= VT_NAMEMAX ? vt_lookup(s, m) : -1;
      if (v < 0) {
        msg_print("Error: %s\n", q);
        msg_print("Undefined variable on right-hand side.\n");
        return done(-1);
      }
      // dum() takes exactly one variable, and the item must end right after its bracket.
      if (s[m] != ')' || s[m + 1] != '\0') {
        msg_print("Syntax error: %s\n", q);
        return undo(-2);
      }
      if (ndvar_dum(name, v) != 0) return undo(-1);
    } else if (std::strncmp(r, "dmul(", 5) == 0) {
      msg_print("\nCreating interaction effects: %s = dmul(...)\n", name.c_str());
      const char* s = r + 5;
      const char* comma = std::strchr(s, ',');
      std::size_t blen = std::strlen(s);
      if (!comma || blen < 1 || s[blen - 1] != ')') {
        msg_print("Syntax error: %s\n", q);
        return undo(-2);
      }
      // For "dmul(A,B)" s is "A,B)", giving "A" and "B" without the final bracket. The split is at
      // the first comma, so the first list cannot contain one itself.
      std::string atext(s, comma), btext(comma + 1, s + blen - 1);
      int n1 = 0, g1 = 0, n2 = 0, g2 = 0;
      const char* ea = vl_parse(atext.c_str(), &n1, 1, &g1);
      if (n1 > 0 && g1 > 0) {
        err_report(ERR_VARLIST_BRACKETS, 1);
        vl_alloc(0);
        return undo(-1);
      }
      if (n1 <= 0 || *ea != '\0') {
        vl_alloc(0);
        msg_print("Syntax error: %s\n", q);
        return undo(-2);
      }
      // vl_parse returns its list in the shared vl_buf, so the first list is copied before the
      // second call reuses the buffer. Each exit after a parse releases the buffer with
      // vl_alloc(0).
      std::vector<std::int16_t> la(vl_buf, vl_buf + n1);
      const char* eb = vl_parse(btext.c_str(), &n2, 1, &g2);
      if (n2 > 0 && g2 > 0) {
        err_report(ERR_VARLIST_BRACKETS, 1);
        vl_alloc(0);
        return undo(-1);
      }
      if (n2 <= 0 || *eb != '\0') {
        vl_alloc(0);
        msg_print("Syntax error: %s\n", q);
        return undo(-2);
      }
      std::vector<std::int16_t> lb(vl_buf, vl_buf + n2);
      vl_alloc(0);
      if (ndvar_dmul(name.c_str(), n1, la.data(), n2, lb.data()) != 0) return undo(-1);
    } else {
      msg_print("Syntax error: %s\n", q);
      return undo(-2);
    }
    p = e;
    if (*p == ',') p++;
  }
  if (*p != ')') {
    err_report(ERR_SYNTAX, 1);
    return done(-2);
  }
  return done(0);
}
