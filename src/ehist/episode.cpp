// Episode data: the edef command, the compiled definition, the case check
// and the transition table, the episode iterator with splitting and the
// episode sort index.
#include "ehist/episode.h"
#include "core/cmd.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/scan.h"
#include "core/shared.h"
#include "core/tuple.h"
#include "data/datamatrix.h"
#include "data/dmcmd.h"
#include "data/vartab.h"
#include "expr/compile.h"
#include "expr/optab.h"
#include "expr/ufunc.h"
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

int ep_defined = 0;
EpisodeView CurrentEpisode;
EpisodeDefinition ep_def;
int ep_nsplit = 0;

int ep_maxsn = 0, ep_maxorg = 0, ep_norg = 0, ep_maxdes = 0, ep_ndes = 0, ep_nrows = 0,
    ep_ntrans = 0;
BookedVec<std::int32_t> ep_rsn, ep_rorg, ep_rdes, ep_rcnt;
BookedVec<float> ep_rwgt, ep_rdur, ep_rtsmin, ep_rtfmax;
BookedVec<std::int32_t> SnTran1, OrgTran1, DesTran1;
BookedVec<float> ep_E, ep_T;
BookedVec<std::int32_t> TranPtr;
BookedVec<std::int16_t> VTNum, PIdxPtr, PIdx;
BookedVec<std::int8_t> PIdxM;
int VTNumMax = 0;

int ep_sorted = 0;
BookedVec<std::int32_t> ep_sortts, ep_sorttf;

int ep_delivered = 0;
int ep_nerr5 = 0;

namespace {

// The largest index matrix the table may ask for (entries of TranPtr).
constexpr std::int64_t EP_MAXINDEX = 10000000;

// Expression texts of the current edef (org, des, ts, tf, id, sn).
std::string ep_text[EP_NEXPR];

// The values of every case as the case check of an edef evaluated them,
// kept for the tally, the count and the sort of the same edef so that the
// definition is evaluated once per case there: starting and ending times,
// and from element 3*i + 1 the spell, origin and destination of case i.
// A starting time that is the same in every case is kept once (ts0).
// Released when the edef ends.
struct EpCaseVals {
  BookedVec<double> ts, tf;
  BookedVec<int> keys;
  bool tsconst = false;
  double ts0 = 0;
  bool have() const { return dm_noc > 0 && tf.size() == static_cast<std::size_t>(dm_noc); }
  double ts_at(std::size_t i) const { return tsconst ? ts0 : ts[i]; }
  void clear() {
    ts.release();
    tf.release();
    keys.release();
    tsconst = false;
  }
};
EpCaseVals ep_vals;

// A constant, or a single variable of kind 2: every case has the same value.
bool ep_isconst(const EpExpr& e) { return e.fast == -1 || (e.fast >= 0 && vt_kind[e.fast] == VK_CONST); }

// Iterator state.
struct EpIter {
  int cs = -1;
  int sn = 0, org = 0, des = 0;
  int piece = 0, npieces = 0;
  double b[EP_MAXSPLIT + 2] = {};
};
EpIter it;

// Evaluates expression e for case cs; 0 or the evaluation error.
inline int ep_eval(EpExpr& e, int cs, double* out) {
  if (e.fast == -1) {
    *out = e.value[0];
    return 0;
  }
  if (e.fast >= 0) {
    *out = dm_getval(e.fast, cs);
    return 0;
  }
  return ex_eval(cs, e.ncode, e.code.data(), e.value.data(), e.index.data(), out, 0, 0, 0, 0, 0);
}

void ep_exprfree(EpExpr& e) {
  e.code.release();
  e.value.release();
  e.index.release();
  e.ncode = 0;
  e.fast = -2;
}

bool in_int32(double x) { return x > -2147483649.0 && x < 2147483648.0; }

const char* const ep_names[EP_NEXPR] = {"origin state", "destination state", "starting time",
                                        "ending time",  "id",                "spell number"};

int uf_epnext(int flag, int* cs) {
  int sn, org, des, p, np;
  double ts, tf;
  int dummy = 0;
  return ep_next(flag, cs ? cs : &dummy, &sn, &org, &des, &ts, &tf, &p, &np);
}

// The expression language's user functions walk episodes through this link.
struct EpLinkInit {
  EpLinkInit() { uf_links.ep_next = uf_epnext; }
} ep_link_init;

}  // namespace

// ---------------------------------------------------------------------------
// Definition.

int ep_compile(int flag) {
  if (flag == 0) {
    for (auto& e : ep_def.e) ep_exprfree(e);
    ep_def.multi = 0;
    ep_nsplit = 0;
    return 0;
  }
  int n = ep_def.multi ? EP_NEXPR : 4;
  for (int k = 0; k < n; k++) {
    EpExpr& e = ep_def.e[k];
    int r = ex_compile(ep_text[k].c_str(), 0);
    if (r < 0 || ex_ncode <= 0) {
      msg_print("Syntax or reference error (%d): %s\n", r, ep_text[k].c_str());
      if (r < 0) ex_cerror(r);
      for (int j = 0; j <= k; j++) ep_exprfree(ep_def.e[j]);
      return -1;
    }
    int nc = ex_ncode;
    if (!e.code.resize(nc) || !e.value.resize(nc) || !e.index.resize(nc)) {
      err_report(ERR_NOMEM, 1);
      for (int j = 0; j <= k; j++) ep_exprfree(ep_def.e[j]);
      return -1;
    }
    std::copy(ex_code, ex_code + nc, e.code.data());
    std::copy(ex_value, ex_value + nc, e.value.data());
    std::copy(ex_index, ex_index + nc, e.index.data());
    e.ncode = nc;
    e.fast = -2;
    if (nc == 1 && e.code[0] == 0) e.fast = -1;
    else if (nc == 1 && e.code[0] >= tc_var && e.code[0] < tc_column) e.fast = e.code[0] - tc_var;
  }
  return 0;
}

int ep_usesvar(int slot) {
  if (!ep_defined || slot < 0) return 0;
  const int want = tc_var + slot;
  auto uses = [want](int n, const int* code) {
    for (int i = 0; i < n; i++) {
      int a = code[i] < 0 ? -code[i] : code[i];
      if (a == want) return true;
    }
    return false;
  };
  for (auto& e : ep_def.e)
    if (e.ncode > 0 && uses(e.ncode, e.code.data())) return 1;
  for (int i = 0; i < ep_nsplit; i++)
    if (ep_def.split[i] == slot) return 1;
  for (int v = vt_head; v >= 0; v = vt_next[v])
    if (vt_kind[v] == VK_EPISODE && v != slot && vt_ncode[v] > 0 && uses(vt_ncode[v], vt_code[v]))
      return 1;
  return 0;
}

void ep_free(int message) {
  ep_sort(0);
  ep_tralloc(0);
  ep_compile(0);
  ep_def.ntype5 = 0;
  VTNum.release();
  PIdxPtr.release();
  PIdx.release();
  PIdxM.release();
  VTNumMax = 0;
  if (vt_kind) {
    bool again = true;
    while (again) {
      again = false;
      for (int v = vt_head; v >= 0; v = vt_next[v]) {
        if (vt_kind[v] == VK_EPISODE) {
          vt_delete(v);
          again = true;
          break;
        }
      }
    }
  }
  it = EpIter();
  ep_delivered = ep_nerr5 = 0;
  if (message && ep_defined) msg_print("Deallocated episode data structures.\n");
  ep_defined = 0;
}

void ep_synerr(const char* text) {
  msg_print("Syntax error: ");
  if (!*text) {
    msg_print("check brackets and semicolon.\n");
    return;
  }
  std::size_t n = std::strlen(text);
  msg_print("%.*s", static_cast<int>(n > 20 ? 20 : n), text);
  if (n > 20) msg_print(" ...");
  msg_print("\n");
}

namespace {

void ep_banner() {
  msg_print("Creating new %sepisode data. Max number of transitions: %d.\n",
            ep_def.multi ? "multi-" : "single ", ep_def.maxtran);
  msg_print("Definition: ");
  if (ep_def.multi) msg_print("id=%s, sn=%s, ", ep_text[EP_ID].c_str(), ep_text[EP_SN].c_str());
  msg_print("org=%s, des=%s, ts=%s, tf=%s\n", ep_text[EP_ORG].c_str(), ep_text[EP_DES].c_str(),
            ep_text[EP_TS].c_str(), ep_text[EP_TF].c_str());
  if (ep_nsplit > 0) {
    msg_print("Episode splitting with variable(s): %s", vt_name[ep_def.split[0]]);
    for (int i = 1; i < ep_nsplit; i++) msg_print(",%s", vt_name[ep_def.split[i]]);
    msg_print("\n");
  }
  msg_print("\n");
}

int ep_type5(int first) {
  msg_print("\nType 5 variables (dependent on current episode data).\n\n");
  vt_list(first);
  if (vt_colalloc(first, 1) != 0) {
    msg_print("\nInsufficient memory for new variables.\n");
    vt_deletefrom(first);
    ep_def.ntype5 = 0;
    return -1;
  }
  return 0;
}

int ep_stats() {
  int cs, sn, org, des, p, np;
  double ts, tf;
  int nind = 0, previd = INT_MAX;
  ep_next(1, &cs, &sn, &org, &des, &ts, &tf, &p, &np);
  if (!ep_def.multi && ep_nsplit == 0 && ep_def.ntype5 == 0 && ep_vals.have()) {
    // Nothing to count on the way: every case is one episode, and the
    // iterator and the current episode are left as the walk leaves them.
    const std::size_t last = static_cast<std::size_t>(dm_noc) - 1;
    const int* k = &ep_vals.keys[3 * last + 1];
    it.cs = dm_noc;
    it.sn = k[0];
    it.org = k[1];
    it.des = k[2];
    it.b[0] = ep_vals.ts_at(last);
    it.b[1] = ep_vals.tf[last];
    it.piece = it.npieces = 0;
    CurrentEpisode.sn = k[0];
    CurrentEpisode.org = k[1];
    CurrentEpisode.des = k[2];
    CurrentEpisode.ts = ep_vals.ts_at(last);
    CurrentEpisode.tf = CurrentEpisode.time = ep_vals.tf[last];
    ep_delivered = dm_noc;
  }
  while (ep_next(0, &cs, &sn, &org, &des, &ts, &tf, &p, &np)) {
    if (!ep_def.multi) continue;
    int err = 0;
    int id = ep_id(cs, &err);
    if (err) {
      msg_print("\nError in evaluating ID variable in case %d\n", cs + 1);
      return -1;
    }
    if (nind == 0 || id != previd) nind++;
    previd = id;
  }
  msg_print("\n");
  if (ep_def.multi) msg_print("Number of individuals: %d\n", nind);
  msg_print("Number of episodes: %d\n", dm_noc);
  if (ep_nsplit > 0) msg_print("Number of splits: %d\n", ep_delivered);
  if (ep_def.ntype5 > 0) {
    msg_print("Errors in evaluating type 5 variables: %d\n", ep_nerr5);
    if (ep_nerr5 > 0) return -1;
  }
  return 0;
}

// Reads the items of edef( from p; 0 or -1 after the message.  The texts
// are kept in ep_text; episode variables are defined at once.
int edef_items(char* p, int* first5) {
  if (*p != '(') return 0;
  p++;
  while (*p) {
    char* end = nullptr;
    int n = 0;
    if (std::strncmp(p, "maxtran=", 8) == 0 && std::sscanf(p + 8, "%d", &n) == 1 && n > 0) {
      ep_def.maxtran = n;
      end = const_cast<char*>(skip_int(p + 8));
    } else {
      static const char* const keys[EP_NEXPR] = {"org=", "des=", "ts=", "tf=", "id=", "sn="};
      int which = -1;
      for (int k = 0; k < EP_NEXPR && which < 0; k++) {
        std::size_t len = std::strlen(keys[k]);
        if (std::strncmp(p, keys[k], len) == 0 && p[len] != '\0') which = k;
      }
      if (which >= 0) {
        char* q = p + std::strlen(keys[which]);
        end = const_cast<char*>(skip_expr(q));
        ep_text[which].assign(q, static_cast<std::size_t>(end - q));
      } else if (std::strncmp(p, "split=", 6) == 0) {
        // The list runs up to the closing bracket or to the first following
        // item that holds a "=" (another parameter or a variable definition).
        char* e = p + 6;
        for (;;) {
          char* q = const_cast<char*>(skip_item(e));
          bool has_eq = false;
          for (char* c = e; c < q && !has_eq; c++) has_eq = *c == '=';
          if (has_eq && e > p + 6) {
            e--;  // back to the ',' before the item
            break;
          }
          e = q;
          if (*e != ',') break;
          e++;
        }
        std::string list(p + 6, static_cast<std::size_t>(e - (p + 6)));
        int cnt = 0, ng = 0;
        const char* le = list.empty() ? list.c_str() : vl_parse(list.c_str(), &cnt, 1, &ng);
        if (cnt > 0 && *le != '\0') cnt = 0;
        if (cnt <= 0) {
          msg_print("Check: %.*s\n", static_cast<int>(e - p), p);
          return -1;
        }
        if (cnt > EP_MAXSPLIT) {
          msg_print("Error: exceeded max number of split variables.\n");
          return -1;
        }
        for (int i = 0; i < cnt; i++) {
          int v = vl_buf[i] < 0 ? -vl_buf[i] - 1 : vl_buf[i];
          if (vt_kind[v] == VK_EPISODE) {
            msg_print("Error: cannot use type 5 variables for episode splitting.\n");
            return -1;
          }
          ep_def.split[i] = static_cast<std::int16_t>(v);
        }
        ep_nsplit = cnt;
        end = const_cast<char*>(e);
      } else if (vt_namelen(p) > 0) {
        // NAME{a,b}<t>[w.d](label)=expression
        char* q = p + vt_namelen(p);
        while (*q == '{' || *q == '<' || *q == '[' || *q == '(') q = const_cast<char*>(skip_group(q));
        if (*q == '=') q = const_cast<char*>(skip_expr(q + 1));
        end = q;
        std::string def(p, static_cast<std::size_t>(end - p));
        int r = vt_define(def.c_str(), 1);
        if (r != 0) {
          if (r == 1) err_report(ERR_MAX_VARS, 1);
          return -1;
        }
        if (*first5 < 0) *first5 = vt_tail;
        ep_def.ntype5++;
      } else {
        end = p;
      }
    }
    if (*end != ',' && *end != ')') {
      ep_synerr(end == p ? p : end);
      return -1;
    }
    *end = '\0';
    p = end + 1;
  }
  return 0;
}

// The episode data in force, each with its type, listed once for the
// put-aside copy and the swap.
#define EP_STATE(X)                                                          \
  X(int, ep_defined) X(EpisodeDefinition, ep_def) X(int, ep_nsplit)          \
  X(int, ep_maxsn) X(int, ep_maxorg) X(int, ep_norg) X(int, ep_maxdes)       \
  X(int, ep_ndes) X(int, ep_nrows) X(int, ep_ntrans)                         \
  X(BookedVec<std::int32_t>, ep_rsn) X(BookedVec<std::int32_t>, ep_rorg)     \
  X(BookedVec<std::int32_t>, ep_rdes) X(BookedVec<std::int32_t>, ep_rcnt)    \
  X(BookedVec<float>, ep_rwgt) X(BookedVec<float>, ep_rdur)                  \
  X(BookedVec<float>, ep_rtsmin) X(BookedVec<float>, ep_rtfmax)              \
  X(BookedVec<std::int32_t>, SnTran1) X(BookedVec<std::int32_t>, OrgTran1)   \
  X(BookedVec<std::int32_t>, DesTran1) X(BookedVec<float>, ep_E)             \
  X(BookedVec<float>, ep_T) X(BookedVec<std::int32_t>, TranPtr)              \
  X(BookedVec<std::int16_t>, VTNum) X(BookedVec<std::int16_t>, PIdxPtr)      \
  X(BookedVec<std::int16_t>, PIdx) X(BookedVec<std::int8_t>, PIdxM)          \
  X(int, VTNumMax) X(int, ep_sorted) X(BookedVec<std::int32_t>, ep_sortts)   \
  X(BookedVec<std::int32_t>, ep_sorttf) X(int, ep_delivered)                 \
  X(int, ep_nerr5) X(EpIter, it) X(EpisodeView, CurrentEpisode)

// The episode data in force while edef builds new ones beside them: the
// definition, the transition table, the rate layout, the sort index and the
// iterator are swapped out, the episode variables put aside (out of the
// definition order and the name lookup).  A failing edef swaps them back;
// a successful one frees them.
struct EpSaved {
#define EP_FIELD(type, name) type name{};
  EP_STATE(EP_FIELD)
#undef EP_FIELD
  std::vector<std::pair<int, int>> hidden;  // (slot, predecessor), in the order put aside
};

void ep_swap(EpSaved& s) {
  using std::swap;
#define EP_SWAP(type, name) swap(name, s.name);
  EP_STATE(EP_SWAP)
#undef EP_SWAP
}
#undef EP_STATE

// Puts the episode data in force aside (see EpSaved).
void ep_putaside(EpSaved& s) {
  ep_swap(s);
  for (int v = vt_head; v >= 0;) {
    int next = vt_next[v];
    if (vt_kind[v] == VK_EPISODE) s.hidden.emplace_back(v, vt_hide(v));
    v = next;
  }
}

// Puts the episode variables set aside back in their places.
void ep_unhide(EpSaved& s) {
  for (auto k = s.hidden.rbegin(); k != s.hidden.rend(); ++k) vt_unhide(k->first, k->second);
}

}  // namespace

int edef() {
  if (cmd_echo(0) != 0) {
    cmd_reset();
    return -1;
  }
  if (!dm_exists) {
    err_report(ERR_NO_DATA, 1);
    cmd_reset();
    return 0;
  }
  // The episode data in force stay until the new ones are built.
  EpSaved old;
  const bool had = ep_defined != 0;
  if (had) ep_putaside(old);
  ep_def.maxtran = 100;
  ep_nsplit = 0;
  ep_def.ntype5 = 0;
  ep_def.multi = 0;
  for (auto& t : ep_text) t.clear();
  int first5 = -1;

  std::string buf(cmdbuf + 4);
  auto fail = [&](int r) {
    ep_vals.clear();
    ep_free(0);
    if (had) {
      ep_unhide(old);
      ep_swap(old);
    }
    msg_print("Could not create new episode data.\n");
    for (auto& t : ep_text) t.clear();
    cmd_reset();
    return r;
  };
  if (edef_items(buf.data(), &first5) != 0) return fail(-1);
  if (ep_text[EP_ORG].empty() || ep_text[EP_DES].empty() || ep_text[EP_TS].empty() ||
      ep_text[EP_TF].empty()) {
    msg_print("Error: need org, des, ts, and tf parameters.\n");
    return fail(-1);
  }
  bool hasid = !ep_text[EP_ID].empty(), hassn = !ep_text[EP_SN].empty();
  if (hasid != hassn) {
    msg_print("Error: need id and sn parameters for multi-episode data.\n");
    return fail(-1);
  }
  ep_def.multi = hasid ? 1 : 0;
  int nsplit = ep_nsplit;
  if (ep_compile(1) != 0) return fail(-1);
  ep_nsplit = nsplit;
  ep_banner();
  int r = ep_check();
  if (r != 0) return fail(r);
  ep_trprint();
  if (ep_def.ntype5 > 0 && first5 >= 0 && ep_type5(first5) != 0) return fail(-1);
  if (ep_stats() != 0) return fail(-1);
  if (ep_sort(1) != 0) return fail(-1);
  ep_vals.clear();
  ep_defined = 1;
  if (had) {
    // Only now the episode data defined before go: their variables, and
    // with old the rest of them.
    ep_unhide(old);
    for (auto& h : old.hidden) vt_delete(h.first);
    msg_print("Deallocated episode data structures.\n");
  }
  for (auto& t : ep_text) t.clear();
  cmd_reset();
  msg_print("Successfully created new episode data.\n");
  return 0;
}

// ---------------------------------------------------------------------------
// Transition table.

int ep_tralloc(int flag) {
  if (flag == 0) {
    ep_rsn.release();
    ep_rorg.release();
    ep_rdes.release();
    ep_rcnt.release();
    ep_rwgt.release();
    ep_rdur.release();
    ep_rtsmin.release();
    ep_rtfmax.release();
    SnTran1.release();
    OrgTran1.release();
    DesTran1.release();
    ep_E.release();
    ep_T.release();
    TranPtr.release();
    ep_maxsn = ep_maxorg = ep_norg = ep_maxdes = ep_ndes = ep_nrows = ep_ntrans = 0;
    return 0;
  }
  std::int64_t nidx = static_cast<std::int64_t>(ep_maxsn) * ep_norg + 1;
  std::size_t nr = static_cast<std::size_t>(ep_nrows), nt = static_cast<std::size_t>(ep_ntrans);
  bool ok = ep_maxsn >= 1 && ep_norg >= 1 && nidx <= EP_MAXINDEX && ep_rsn.resize(nr) &&
            ep_rorg.resize(nr) && ep_rdes.resize(nr) && ep_rcnt.resize(nr) &&
            ep_rwgt.resize(nr) && ep_rdur.resize(nr) && ep_rtsmin.resize(nr) &&
            ep_rtfmax.resize(nr) && SnTran1.resize(nt + 1) && OrgTran1.resize(nt + 1) &&
            DesTran1.resize(nt + 1) && ep_E.resize(nt + 1) && ep_T.resize(nt + 1) &&
            TranPtr.resize(static_cast<std::size_t>(nidx));
  if (!ok) {
    int sn = ep_maxsn, no = ep_norg, nrows = ep_nrows, ntr = ep_ntrans;
    ep_tralloc(0);
    ep_maxsn = sn, ep_norg = no, ep_nrows = nrows, ep_ntrans = ntr;
    err_report(ERR_NOMEM, 1);
    return -2;
  }
  return 0;
}

namespace {

// Scratch of the case check, released on every return.
struct CheckScratch {
  BookedVec<int> tuples, counts, order;
  BookedVec<double> weights, sums;
};

}  // namespace

int ep_check() {
  ep_defined = 0;
  const int n = dm_noc;
  // n cases hold at most n distinct keys, so a larger capacity changes
  // nothing but the size of the arrays.
  const std::int64_t cap = std::min<std::int64_t>(ep_def.maxtran, n > 0 ? n : 1);
  const bool weighted = cwt_var >= 0;
  CheckScratch s;
  ep_vals.clear();
  ep_vals.tsconst = ep_isconst(ep_def.e[EP_TS]);
  bool ok = ep_vals.keys.resize(static_cast<std::size_t>(3 * static_cast<std::int64_t>(n) + 1)) &&
            (ep_vals.tsconst || ep_vals.ts.resize(static_cast<std::size_t>(n))) &&
            ep_vals.tf.resize(static_cast<std::size_t>(n)) &&
            s.tuples.resize(static_cast<std::size_t>(3 * cap + 1)) &&
            s.counts.resize(static_cast<std::size_t>(cap + 1)) &&
            s.order.resize(static_cast<std::size_t>(cap + 1));
  if (ok && weighted)
    ok = s.weights.resize(static_cast<std::size_t>(n) + 1) &&
         s.sums.resize(static_cast<std::size_t>(cap + 1));
  if (!ok) {
    ep_vals.clear();
    err_report(ERR_NOMEM, 1);
    return -2;
  }
  int* const keys = ep_vals.keys.data();
  for (int i = 0; i < n; i++) {
    const int c = i + 1;
    double ts, tf, org, des, sn = 1;
    int r = ep_eval(ep_def.e[EP_TS], i, &ts);
    if (r) {
      msg_print("Error (%d): can't evaluate starting time in case %d.\n", r, c);
      ex_eerror(r);
      return -1;
    }
    r = ep_eval(ep_def.e[EP_TF], i, &tf);
    if (r) {
      msg_print("Error (%d): can't evaluate ending time in case %d.\n", r, c);
      ex_eerror(r);
      return -1;
    }
    if (ts < 0) {
      msg_print("Error: found negative starting time (%lg) in case %d.\n", ts, c);
      return -3;
    }
    if (!(tf > ts)) {
      msg_print("Error: found zero or negative duration (%lg) in case %d.\n", tf - ts, c);
      return -4;
    }
    r = ep_eval(ep_def.e[EP_ORG], i, &org);
    if (r) {
      msg_print("Error (%d): can't evaluate origin state in case %d.\n", r, c);
      ex_eerror(r);
      return -1;
    }
    r = ep_eval(ep_def.e[EP_DES], i, &des);
    if (r) {
      msg_print("Error (%d): can't evaluate destination state in case %d.\n", r, c);
      ex_eerror(r);
      return -1;
    }
    if (!in_int32(org) || !in_int32(des)) {
      err_report(ERR_NOMEM, 1);
      return -2;
    }
    int io = static_cast<int>(org), id = static_cast<int>(des);
    if (io < 0 || id < 0) {
      msg_print("Error: found negative origin (%d) or destination (%d) state in case %d.\n", io,
                id, c);
      return -5;
    }
    int isn = 1;
    if (ep_def.multi) {
      r = ep_eval(ep_def.e[EP_SN], i, &sn);
      if (r) {
        msg_print("Error (%d): can't evaluate spell number in case %d.\n", r, c);
        ex_eerror(r);
        return -1;
      }
      if (!in_int32(sn)) {
        err_report(ERR_NOMEM, 1);
        return -2;
      }
      isn = static_cast<int>(sn);
      if (isn < 1) {
        msg_print("Error: found spell number (%d) less than 1 in case %d.\n", isn, c);
        return -6;
      }
    }
    keys[3 * static_cast<std::size_t>(i) + 1] = isn;
    keys[3 * static_cast<std::size_t>(i) + 2] = io;
    keys[3 * static_cast<std::size_t>(i) + 3] = id;
    if (!ep_vals.tsconst)
      ep_vals.ts[static_cast<std::size_t>(i)] = ts;
    else if (i == 0)
      ep_vals.ts0 = ts;
    ep_vals.tf[static_cast<std::size_t>(i)] = tf;
    if (weighted) s.weights[static_cast<std::size_t>(i) + 1] = dm_getval(cwt_var, i) * cwt_factor;
  }
  int nd = tab_tuples(3, n, keys, static_cast<int>(cap), s.tuples.data(), s.counts.data(),
                      s.order.data(), weighted ? 1 : 0, weighted ? s.weights.data() : nullptr,
                      weighted ? s.sums.data() : nullptr);
  if (nd <= 0) {
    msg_print("Error in checking transitions.\n");
    if (nd == -1) {
      msg_print("Number of transitions exceeds the defined maximum (%d).\n", ep_def.maxtran);
      return -8;
    }
    if (nd == -2) msg_print("Stack size is too small.\n");
    else if (nd == -3) msg_print("Insufficient memory for frequency distribution.\n");
    else msg_print("Error %d in frequency distribution.\n", nd);
    return -9;
  }
  // Rows in ascending order; maxima and the number of transitions.
  int maxsn = 0, maxorg = 0, maxdes = 0, ntr = 0;
  for (int r = 1; r <= nd; r++) {
    const int* t = &s.tuples[3 * static_cast<std::size_t>(s.order[r] - 1) + 1];
    maxsn = std::max(maxsn, t[0]);
    maxorg = std::max(maxorg, t[1]);
    maxdes = std::max(maxdes, t[2]);
    if (t[1] != t[2]) ntr++;
  }
  if (ntr == 0) {
    msg_print("Number of transitions is zero.\n");
    return -10;
  }
  ep_maxsn = maxsn;
  ep_maxorg = maxorg;
  ep_maxdes = maxdes;
  // Codes beyond the int range make the index unrepresentable.
  if (maxorg == INT_MAX || maxdes == INT_MAX) {
    err_report(ERR_NOMEM, 1);
    return -2;
  }
  ep_norg = maxorg + 1;
  ep_ndes = maxdes + 1;
  ep_nrows = nd;
  ep_ntrans = ntr;
  if (ep_tralloc(1) != 0) return -2;
  for (int r = 0; r < nd; r++) {
    int tn = s.order[r + 1];
    const int* t = &s.tuples[3 * static_cast<std::size_t>(tn - 1) + 1];
    ep_rsn[r] = t[0];
    ep_rorg[r] = t[1];
    ep_rdes[r] = t[2];
    ep_rcnt[r] = s.counts[tn];
  }
  int k = 0;
  for (int r = 0; r < nd; r++) {
    if (ep_rorg[r] == ep_rdes[r]) continue;
    SnTran1[k] = ep_rsn[r];
    OrgTran1[k] = ep_rorg[r];
    DesTran1[k] = ep_rdes[r];
    k++;
  }
  SnTran1[k] = OrgTran1[k] = DesTran1[k] = -1;
  std::fill(TranPtr.begin(), TranPtr.end(), -1);
  for (k = 0; k < ntr; k++) {
    if (k == 0 || SnTran1[k] != SnTran1[k - 1] || OrgTran1[k] != OrgTran1[k - 1])
      TranPtr[static_cast<std::size_t>(SnTran1[k] - 1) * ep_norg + OrgTran1[k]] = k;
  }
  return ep_tally();
}

int ep_tally() {
  const int n = dm_noc, nd = ep_nrows, ntr = ep_ntrans;
  const bool weighted = cwt_var >= 0;
  BookedVec<double> wsum, dursum;
  if (!wsum.resize(static_cast<std::size_t>(nd)) || !dursum.resize(static_cast<std::size_t>(nd))) {
    ep_tralloc(0);
    err_report(ERR_NOMEM, 1);
    return -2;
  }
  for (int r = 0; r < nd; r++) {
    ep_rtsmin[r] = FLT_MAX;
    ep_rtfmax[r] = -1.0f;
  }
  // The values the case check kept, else evaluated again.
  const bool kept = ep_vals.have();
  for (int i = 0; i < n; i++) {
    int sn, org, des;
    double ts, tf;
    if (kept) {
      const int* k = &ep_vals.keys[3 * static_cast<std::size_t>(i) + 1];
      sn = k[0];
      org = k[1];
      des = k[2];
      ts = ep_vals.ts_at(static_cast<std::size_t>(i));
      tf = ep_vals.tf[static_cast<std::size_t>(i)];
    } else if (ep_get(i, &sn, &org, &des, &ts, &tf) != 0) {
      ep_tralloc(0);
      err_report(ERR_EPISODES, 1);
      return -7;
    }
    const double w = weighted ? dm_getval(cwt_var, i) * cwt_factor : 1.0;
    // Binary search over the ordered rows finds the case's row.
    int lo = 0, hi = nd - 1, row = -1;
    while (lo <= hi) {
      int mid = (lo + hi) / 2;
      int c = ep_rsn[mid] != sn ? (ep_rsn[mid] < sn ? -1 : 1)
              : ep_rorg[mid] != org ? (ep_rorg[mid] < org ? -1 : 1)
              : ep_rdes[mid] != des ? (ep_rdes[mid] < des ? -1 : 1)
                                    : 0;
      if (c == 0) {
        row = mid;
        break;
      }
      if (c < 0) lo = mid + 1;
      else hi = mid - 1;
    }
    if (row < 0) {
      ep_tralloc(0);
      err_report(ERR_EPISODES, 1);
      return -7;
    }
    wsum[static_cast<std::size_t>(row)] += w;
    dursum[static_cast<std::size_t>(row)] += (tf - ts) * w;
    float fts = static_cast<float>(ts), ftf = static_cast<float>(tf);
    if (fts < ep_rtsmin[row]) ep_rtsmin[row] = fts;
    if (ftf > ep_rtfmax[row]) ep_rtfmax[row] = ftf;
  }
  for (int r = 0; r < nd; r++) {
    ep_rwgt[r] = static_cast<float>(wsum[r]);
    ep_rdur[r] = ep_rwgt[r] != 0.0f ? static_cast<float>(dursum[r] / ep_rwgt[r]) : 0.0f;
  }
  for (int k = 0; k < ntr; k++) {
    int r = 0;
    while (!(ep_rsn[r] == SnTran1[k] && ep_rorg[r] == OrgTran1[k] && ep_rdes[r] == DesTran1[k])) r++;
    ep_E[k] = ep_rwgt[r];
    int r0 = r;
    while (r0 > 0 && ep_rsn[r0 - 1] == SnTran1[k] && ep_rorg[r0 - 1] == OrgTran1[k]) r0--;
    double tsum = 0;
    for (int q = r0; q < nd && ep_rsn[q] == SnTran1[k] && ep_rorg[q] == OrgTran1[k]; q++)
      tsum += static_cast<double>(ep_rdur[q]) * ep_rwgt[q];
    ep_T[k] = static_cast<float>(tsum);
  }
  return 0;
}

void ep_trprint() {
  msg_print("%41s", "");
  msg_print("Mean\n");
  msg_print("SN  Org Des   Episodes    Weighted     Duration     TS Min      TF Max  Excl\n");
  int gcnt = 0, tcnt = 0, ngroups = 0;
  double gw = 0, tw = 0;
  bool excl = false;
  for (int r = 0; r < ep_nrows; r++) {
    if (r == 0 || ep_rsn[r] != ep_rsn[r - 1] || ep_rorg[r] != ep_rorg[r - 1]) {
      if (r > 0) msg_print("Sum         %9d %12.2lf\n", gcnt, gw);
      prt_nchar('-', 76, 1);
      gcnt = 0;
      gw = 0;
      ngroups++;
    }
    std::int32_t tp = TranPtr[static_cast<std::size_t>(ep_rsn[r] - 1) * ep_norg + ep_rorg[r]];
    msg_print("%2d %4d %3d %9d %12.2lf %11.2lf %11.2lf %11.2lf    %s\n", ep_rsn[r], ep_rorg[r],
              ep_rdes[r], ep_rcnt[r], static_cast<double>(ep_rwgt[r]),
              static_cast<double>(ep_rdur[r]), static_cast<double>(ep_rtsmin[r]),
              static_cast<double>(ep_rtfmax[r]), tp >= 0 ? "-" : "*");
    if (tp < 0) excl = true;
    gcnt += ep_rcnt[r];
    gw += ep_rwgt[r];
    tcnt += ep_rcnt[r];
    tw += ep_rwgt[r];
  }
  if (ep_nrows > 0) msg_print("Sum         %9d %12.2lf\n", gcnt, gw);
  if (ngroups > 1) {
    prt_nchar('-', 76, 1);
    msg_print("Sum         %9d %12.2lf\n", tcnt, tw);
  }
  if (excl) {
    msg_print("\nWarning: episodes with * in column Excl do not belong to any transition\n");
    msg_print("and will be excluded from all estimation procedures.\n");
  }
}

// ---------------------------------------------------------------------------
// Episode access and the iterator.

// The accessors of the expressions are inlined: this runs once per case in
// every pass over the episodes.
__attribute__((flatten)) int ep_get(int cs, int* sn, int* org, int* des, double* ts, double* tf) {
  if (ep_def.e[EP_TF].ncode == 0) return -1;  // nothing compiled
  double o, d, s;
  if (ep_eval(ep_def.e[EP_TS], cs, ts) || ep_eval(ep_def.e[EP_TF], cs, tf) ||
      ep_eval(ep_def.e[EP_ORG], cs, &o) || ep_eval(ep_def.e[EP_DES], cs, &d))
    return -1;
  *org = dm_toint32(o);
  *des = dm_toint32(d);
  if (ep_def.multi) {
    if (ep_eval(ep_def.e[EP_SN], cs, &s)) return -1;
    *sn = dm_toint32(s);
  } else {
    *sn = 1;
  }
  return 0;
}

int ep_id(int cs, int* err) {
  *err = 0;
  if (!ep_def.multi || ep_def.e[EP_ID].ncode == 0) return cs + 1;
  double x;
  int r = ep_eval(ep_def.e[EP_ID], cs, &x);
  if (r) {
    *err = r;
    return cs + 1;
  }
  return dm_toint32(x);
}

int ep_next(int flag, int* cs, int* sn, int* org, int* des, double* ts, double* tf, int* piece,
            int* npieces) {
  if (flag) {
    ep_delivered = 0;
    ep_nerr5 = 0;
    it.npieces = 0;
    it.piece = 0;
    it.cs = -1;
    return 0;
  }
  if (ep_def.e[EP_TF].ncode == 0) return 0;  // no episode definition
  if (++it.piece > it.npieces) {
    if (it.cs >= dm_noc) return 0;
    if (++it.cs >= dm_noc) {
      it.piece = it.npieces = 0;
      return 0;
    }
    double t0 = 0, t1 = 0;
    ep_get(it.cs, &it.sn, &it.org, &it.des, &t0, &t1);
    it.b[0] = t0;
    int nb = 1;
    double last = t0;
    for (;;) {
      bool found = false;
      double best = 0;
      for (int j = 0; j < ep_nsplit; j++) {
        double v = dm_getval(ep_def.split[j], it.cs);
        if (v > last && v < t1 && (!found || v < best)) {
          best = v;
          found = true;
        }
      }
      if (!found) break;
      it.b[nb++] = best;
      last = best;
    }
    it.b[nb] = t1;
    it.npieces = nb;
    it.piece = 1;
  }
  const int p = it.piece;
  *cs = it.cs;
  *sn = it.sn;
  *org = it.org;
  *des = p == it.npieces ? it.des : it.org;
  *ts = it.b[p - 1];
  *tf = it.b[p];
  *piece = p;
  *npieces = it.npieces;
  CurrentEpisode.sn = *sn;
  CurrentEpisode.org = *org;
  CurrentEpisode.des = *des;
  CurrentEpisode.ts = *ts;
  CurrentEpisode.tf = *tf;
  CurrentEpisode.time = *tf;
  if (ep_def.ntype5 > 0) {
    for (int v = vt_head; v >= 0; v = vt_next[v]) {
      if (vt_kind[v] != VK_EPISODE || vt_state[v] != VS_COLUMN) continue;
      double x = 0;
      if (ex_eval(it.cs, vt_ncode[v], vt_code[v], vt_const[v], vt_cidx[v], &x, 0, 0, 0, 0, 0) != 0) {
        x = 0;
        ep_nerr5++;
        numprob[5]++;
      }
      dm_setval(x, v, it.cs);
    }
  }
  ep_delivered++;
  return 1;
}

// ---------------------------------------------------------------------------
// Sort index.

namespace {


// An order-preserving unsigned image of a double (not NaN): the sign bit
// flipped for positive numbers, all bits for negative ones; -0 and 0 give
// the same image, as they compare equal.
inline std::uint64_t ep_sortkey(double x) {
  x += 0.0;
  std::uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  return (u >> 63) ? ~u : u | (std::uint64_t{1} << 63);
}

// Stable least-significant-digit radix sort of idx[0 .. n) by key (11-bit
// digits; a digit that all keys share costs neither a count nor a pass).
// tk and ti are scratch of n; the result is in key and idx.
void ep_radix(std::uint64_t* key, std::int32_t* idx, std::uint64_t* tk, std::int32_t* ti, std::size_t n) {
  constexpr int kBits = 11, kPass = 6;
  constexpr std::size_t kBuckets = std::size_t{1} << kBits, kMask = kBuckets - 1;
  if (n < 2) return;
  // The bits in which some key differs from the first one.
  std::uint64_t diff = 0;
  const std::uint64_t k0 = key[0];
  for (std::size_t i = 0; i < n; i++) diff |= key[i] ^ k0;
  int pass[kPass], np = 0;
  for (int p = 0; p < kPass; p++)
    if ((diff >> (p * kBits)) & kMask) pass[np++] = p;
  if (np == 0) return;
  std::vector<std::size_t> count(static_cast<std::size_t>(np) * kBuckets, 0);
  for (std::size_t i = 0; i < n; i++) {
    const std::uint64_t k = key[i];
    for (int q = 0; q < np; q++) count[q * kBuckets + ((k >> (pass[q] * kBits)) & kMask)]++;
  }
  std::uint64_t *ka = key, *kb = tk;
  std::int32_t *ia = idx, *ib = ti;
  for (int q = 0; q < np; q++) {
    std::size_t* c = count.data() + q * kBuckets;
    const int sh = pass[q] * kBits;
    std::size_t sum = 0;
    for (std::size_t b = 0; b < kBuckets; b++) {
      const std::size_t m = c[b];
      c[b] = sum;
      sum += m;
    }
    for (std::size_t i = 0; i < n; i++) {
      const std::size_t at = c[(ka[i] >> sh) & kMask]++;
      kb[at] = ka[i];
      ib[at] = ia[i];
    }
    std::swap(ka, kb);
    std::swap(ia, ib);
  }
  if (ka != key) {
    std::copy(ka, ka + n, key);
    std::copy(ia, ia + n, idx);
  }
}

}  // namespace

int ep_sort(int flag) {
  if (flag == 0) {
    ep_sortts.release();
    ep_sorttf.release();
    ep_sorted = 0;
    return 0;
  }
  const std::size_t n = static_cast<std::size_t>(dm_noc);
  const bool bys = !ep_isconst(ep_def.e[EP_TS]), byf = !ep_isconst(ep_def.e[EP_TF]);
  BookedVec<std::uint64_t> kts, ktf, korg, tk;
  BookedVec<std::int32_t> ti;
  auto nomem = [] {
    ep_sort(0);
    err_report(ERR_NOMEM, 1);
    return -1;
  };
  // The keys first, then the values kept by the case check go, and only
  // then the index and the scratch of the sort are made.
  if ((bys && !kts.resize(n)) || (byf && (!ktf.resize(n) || !korg.resize(n)))) return nomem();
  // The keys of every case in one pass (a case whose episode cannot be
  // evaluated keeps the values of the case before it).
  int sn = 0, org = 0, des = 0;
  double ts = 0, tf = 0;
  if (bys || byf) {
    const bool kept = ep_vals.have();
    for (std::size_t i = 0; i < n; i++) {
      if (kept) {
        org = ep_vals.keys[3 * i + 2];
        des = ep_vals.keys[3 * i + 3];
        ts = ep_vals.ts_at(i);
        tf = ep_vals.tf[i];
      } else {
        ep_get(static_cast<int>(i), &sn, &org, &des, &ts, &tf);
      }
      if (bys) kts[i] = ep_sortkey(ts);
      if (byf) {
        ktf[i] = ep_sortkey(tf);
        // An event sorts before a censored episode, then the lower origin.
        const std::int64_t o = org;
        korg[i] = (static_cast<std::uint64_t>(des != org ? 0 : 1) << 32) | static_cast<std::uint32_t>(o - INT32_MIN);
      }
    }
  }
  ep_vals.clear();
  bool ok = ep_sortts.resize(n) && ep_sorttf.resize(n);
  if (ok && (bys || byf)) ok = tk.resize(n) && ti.resize(n);
  if (!ok) return nomem();
  for (std::size_t i = 0; i < n; i++) ep_sortts[i] = ep_sorttf[i] = static_cast<std::int32_t>(i);
  if (bys) {
    msg_print("Sorting episodes according to starting times.\n");
    // Equal starting times stay in case order.
    ep_radix(kts.data(), ep_sortts.data(), tk.data(), ti.data(), n);
  }
  if (byf) {
    msg_print("Sorting episodes according to ending times.\n");
    // Ending time, event first, origin, case: sorted by the last keys
    // first, each sort stable.
    ep_radix(korg.data(), ep_sorttf.data(), tk.data(), ti.data(), n);
    for (std::size_t j = 0; j < n; j++) korg[j] = ktf[static_cast<std::size_t>(ep_sorttf[j])];
    ep_radix(korg.data(), ep_sorttf.data(), tk.data(), ti.data(), n);
  }
  ep_sorted = 1;
  return 0;
}
