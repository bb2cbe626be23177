// The episode output commands: epdat (one record per (sub-)episode, with an
// optional nvar( description) and epsdat (state distributions over time).
#include "core/cmd.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/shared.h"
#include "data/datamatrix.h"
#include "data/nvar.h"
#include "data/vartab.h"
#include "ehist/episode.h"
#include <climits>
#include <cstdio>
#include <vector>

namespace {

// Writes the nvar( description of an epdat file; 0 or -1 when a write failed.
int epdat_desc(std::FILE* fp, const char* datafile, long records) {
  // Columns c1 to c8 follow the order in which epdat writes its fields, so a change to either must
  // be made in both.
  if (std::fprintf(fp,
                   "nvar(\n  dfile = %s,\n  noc = %ld,\n"
                   "  ID   [6.0] = c1, # id number\n"
                   "  SN   [3.0] = c2, # spell number\n"
                   "  NSPL [3.0] = c3, # number of splits\n"
                   "  SPL  [3.0] = c4, # split number\n"
                   "  ORG  [3.0] = c5, # origin state\n"
                   "  DES  [3.0] = c6, # destination state\n"
                   "  TS   [%d.%d] = c7, # starting time\n"
                   "  TF   [%d.%d] = c8, # ending time\n",
                   datafile, records, par.fmtw, par.fmtp, par.fmtw, par.fmtp) < 0)
    return -1;
  for (int i = 0; i < par.v_n; i++) {
    int v = par.v[i];
    // The eight fixed columns come first, so the first listed variable is c9, the second c10.
    if (std::fprintf(fp, "  %s [%d.%d] = c%d,\n", vt_name[v], vt_pwidth[v], vt_pdec[v], 9 + i) < 0)
      return -1;
  }
  if (std::fputs(");\n", fp) == EOF) return -1;
  return std::ferror(fp) ? -1 : 0;
}

}  // namespace

// Walks the episode iterator and writes one line per piece. Returns 0 also when no episodes are
// defined, after the message, and -1 when parsing, writing the description or closing a file
// fails.
int epdat() {
  if (cmd_echo(0) != 0) {
    cmd_reset();
    return -1;
  }
  if (!ep_defined) {
    err_report(ERR_NO_EPISODES, 1);
    cmd_reset();
    return 0;
  }
  if (par_parse(cmdbuf + 5, RHS_OUTFILE, 1) != 0) {
    cmd_reset();
    return -1;
  }
  if (silent < 2) std::fprintf(stderr, "Writing episode data to: %s\n", par.rhs_name);
  if (!par.fmtset) pf_default(6, 2);
  std::FILE* fp = par.rhs_fp;
  const char* tfmt = par.fmtstr.c_str();
  std::vector<char> strbuf;
  long records = 0;
  int iderr = 0;
  int cs, sn, org, des, p, np;
  double ts, tf;
  // This call only resets the iterator; the output arguments stay unset until the first call with
  // flag 0.
  ep_next(1, &cs, &sn, &org, &des, &ts, &tf, &p, &np);
  // The limit counts records, not cases, and is tested first so that the iterator does not advance
  // past it. A case lasting from 0 to 10 and split at 4 gives two records, 0-4 and 4-10; the first
  // has its origin as destination.
  while (!(par.noc_set && records >= par.noc) &&
         ep_next(0, &cs, &sn, &org, &des, &ts, &tf, &p, &np)) {
    int err = 0;
    // On an error ep_id returns the case number cs + 1, which is written as the id. Errors are
    // counted per record, so a case in three pieces adds three.
    int id = ep_id(cs, &err);
    if (err) iderr++;
    std::fprintf(fp, "%6d %3d %3d %3d %3d %3d ", id, sn, np, p, org, des);
    std::fprintf(fp, tfmt, ts);
    std::fprintf(fp, tfmt, tf);
    for (int i = 0; i < par.v_n; i++) {
      int v = par.v[i];
      if (vt_kind[v] == VK_STRING) {
        // The storage type of a string is its negated width: -12 gives w = 12 and a buffer of 13
        // characters with the terminator.
        std::size_t w = static_cast<std::size_t>(-vt_stype[v]);
        if (strbuf.size() < w + 1) strbuf.resize(w + 1);
        dm_getstr(strbuf.data(), v, cs);
        std::fprintf(fp, "%s ", strbuf.data());
      } else {
        // Pieces of one case repeat its data values, except for episode variables, which ep_next
        // recomputes for each piece before returning.
        std::fprintf(fp, vt_pfmt[v], dm_getval(v, cs));
      }
    }
    std::fputc('\n', fp);
    records++;
  }
  int rc = 0;
  if (nv_fileclose(&par.rhs_fp, par.rhs_name) != 0) rc = -1;
  par.rhs_open = 0;
  if (rc == 0) msg_print("Episode data: %ld records written to: %s\n", records, par.rhs_name);
  // The description is written only after the data file has closed without error, since it states
  // the final record count.
  if (rc == 0 && par.dnuq && par.dnuq_fp) {
    if (epdat_desc(par.dnuq_fp, par.rhs_name, records) != 0) {
      std::fclose(par.dnuq_fp);
      par.dnuq_fp = nullptr;
      msg_print("Error: can't write to: %s\n", par.dnuq_name);
      rc = -1;
    } else if (nv_fileclose(&par.dnuq_fp, par.dnuq_name) != 0) {
      rc = -1;
    } else {
      msg_print("NUQ description written to: %s\n", par.dnuq_name);
    }
    par.dnuq = 0;
  }
  if (iderr > 0) msg_print("Warning: %d errors in evaluating ID variable (ignored).\n", iderr);
  cmd_reset();
  return rc;
}

int epsdat() {
  if (cmd_echo(1) != 0) {
    cmd_reset();
    return -1;
  }
  if (!ep_defined) {
    err_report(ERR_NO_EPISODES, 1);
    cmd_reset();
    return 0;
  }
  if (par_parse(cmdbuf + 6, RHS_OUTFILE, 1) != 0) {
    cmd_reset();
    return -1;
  }
  if (par.t_n <= 0) {
    err_report(ERR_NEED_TIMES, 1);
    cmd_reset();
    return -1;
  }
  if (silent < 2) std::fprintf(stderr, "Writing state distributions to: %s\n", par.rhs_name);
  msg_print("Writing state distributions to: %s\nUsing %sepisode data.\n", par.rhs_name,
            ep_def.multi ? "multi-" : "single ");
  // Columns: the states that are the origin of some row, ascending.
  std::vector<int> states, colof(static_cast<std::size_t>(ep_norg), -1);
  // Here 0 only marks a state as an origin; the next loop replaces the mark by the column number.
  // With origins 0 and 2, colof becomes 0, -1, 1.
  for (int r = 0; r < ep_nrows; r++) colof[static_cast<std::size_t>(ep_rorg[r])] = 0;
  for (int o = 0; o < ep_norg; o++)
    if (colof[static_cast<std::size_t>(o)] == 0) {
      colof[static_cast<std::size_t>(o)] = static_cast<int>(states.size());
      states.push_back(o);
    }
  std::FILE* fp = par.rhs_fp;
  std::fprintf(fp, "# State distributions.\n# Time    ");
  for (int s : states) std::fprintf(fp, " %6d", s);
  std::fprintf(fp, "    Total  Missing\n");
  std::vector<int> cnt(states.size());
  int total = 0;
  auto fail = []() {
    err_report(ERR_EPISODES, 1);
    cmd_reset();
    return -1;
  };
  for (int k = 0; k < par.t_n; k++) {
    const double t = par.t[static_cast<std::size_t>(k)];
    std::fill(cnt.begin(), cnt.end(), 0);
    int instate = 0;
    total = 0;
    int sn, org, des;
    double ts, tf;
    if (!ep_def.multi) {
      for (int i = 0; i < dm_noc; i++) {
        if (ep_get(i, &sn, &org, &des, &ts, &tf) != 0) return fail();
        // The interval is half open: with episodes 0-5 and 5-9, time 5 counts only for the second.
        if (ts <= t && t < tf) {
          cnt[static_cast<std::size_t>(colof[static_cast<std::size_t>(org)])]++;
          instate++;
        }
        total++;
      }
    } else {
      // An individual is a run of adjacent cases with the same id, so its cases must stand
      // together. Its state is tallied when the next id begins.
      int previd = 0, state = -1;
      for (int i = 0; i < dm_noc; i++) {
        int err = 0;
        int id = ep_id(i, &err);
        if (err) return fail();
        // The test for i == 0 is needed because the first id may equal the initial previd of 0.
        if (i == 0 || id != previd) {
          if (state >= 0) {
            cnt[static_cast<std::size_t>(colof[static_cast<std::size_t>(state)])]++;
            instate++;
          }
          state = -1;
          total++;
          previd = id;
        }
        if (ep_get(i, &sn, &org, &des, &ts, &tf) != 0) return fail();
        // Only the first episode covering t sets the state, so overlapping episodes count an
        // individual once.
        if (state < 0 && ts <= t && t < tf) state = org;
      }
      // No further id follows the last individual, so it is tallied here.
      if (state >= 0) {
        cnt[static_cast<std::size_t>(colof[static_cast<std::size_t>(state)])]++;
        instate++;
      }
    }
    std::fprintf(fp, "%10.4lf", t);
    for (int c : cnt) std::fprintf(fp, " %6d", c);
    // Total is the number found in some state at t; Missing is the rest, those with no episode
    // covering t.
    std::fprintf(fp, " %8d %8d\n", instate, total - instate);
  }
  int rc = 0;
  if (nv_fileclose(&par.rhs_fp, par.rhs_name) != 0) rc = -1;
  par.rhs_open = 0;
  if (ep_def.multi) msg_print("Number of individuals: %d\n", total);
  else msg_print("Number of single episodes: %d\n", total);
  cmd_reset();
  return rc;
}
