// Loops and conditionals.  A loop records the commands of its first pass
// (every level that is recording keeps its own copy) and its end command
// replays them through cmd_exec for the remaining iterations; while a level
// replays, the outer levels' states are negative so that they do not record
// the replayed commands a second time.  if( levels mark the branch now
// running as skipped or not; a pending break skips every command up to the
// end command of its loop.
#include "core/control.h"
#include "core/cmd.h"
#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/scan.h"
#include "matrix/mxexpr.h"
#include "matrix/mxtab.h"
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int replev = -1;
int brk_flag = 0;
int iflev = -1;

namespace {

// One loop level.
struct LoopLevel {
  int kind = 0;           // 1 repeat, 0 while
  int state = 0;          // 1 recording, 2 replaying, negative while an inner level replays
  char** cmds = nullptr;  // recorded texts
  int cap = 0;
  int ncmd = 0;
  int count = 0;          // remaining iterations of a repeat loop
  int ctrmat = 0;         // counter matrix slot + 1, 0 when none
  char ctrname[17] = {};  // its name: the slot counts only while it holds it
  char* cond = nullptr;   // while condition
  int condlen = 0;
  int isfalse = 0;        // while condition false at the start: body skipped
  unsigned serial = 0;    // tells a level from a later one at the same depth
};

LoopLevel lv[REP_MAXLEV];
unsigned serial_next = 0;
int rep_skipnest = -1;  // nesting of loop commands inside a skipped while body
int brk_nest = 0;       // nesting of loops skipped whole after a break

int if_skip[IF_MAXLEV];
int if_dead[IF_MAXLEV];  // condition could not be evaluated: both branches skipped

bool starts(const char* s, const char* prefix) {
  return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}
bool is_loopstart(const char* c) { return starts(c, "repeat") || starts(c, "while("); }
bool is_loopend(const char* c) { return starts(c, "endrepeat") || starts(c, "endwhile"); }

const char* kind_word(int kind) { return kind == 1 ? "repeat " : "while "; }

void rep_echokind(int kind) {
  if (silent < 0) msg_print("%s", kind_word(kind));
}

void rep_errmat(const char* text, int code) {
  msg_print("Error: %s\n", text);
  if (code == 1) msg_print("Matrix already exists.\n");
}

bool alive(int level, unsigned serial) {
  return level >= 0 && level <= replev && lv[level].serial == serial;
}

// Appends a copy of cmd to level's table; -1 when it cannot be had.
int record_at(int level, const char* cmd, bool own_end) {
  LoopLevel& L = lv[level];
  // The level's own end command is recorded and taken back by the end
  // command itself, so it may take one slot beyond the limit.
  int limit = own_end ? REP_MAXCMD + 1 : REP_MAXCMD;
  if (L.ncmd >= limit) {
    msg_print("Error: exceeded max number of commands in loop.\n");
    return -1;
  }
  std::size_t n = std::strlen(cmd);
  char* s = static_cast<char*>(std::malloc(n + 1));
  if (!s) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  std::memcpy(s, cmd, n + 1);
  mem_account(static_cast<std::int64_t>(n + 1), 4);
  L.cmds[L.ncmd++] = s;
  return 0;
}

void drop_last(int level) {
  LoopLevel& L = lv[level];
  if (L.ncmd <= 0) return;
  char* s = L.cmds[--L.ncmd];
  mem_account(-static_cast<std::int64_t>(std::strlen(s) + 1), 4);
  std::free(s);
  L.cmds[L.ncmd] = nullptr;
}

// The counter matrix of level, or -1 when the user has freed or replaced it.
int counter_slot(const LoopLevel& L) {
  if (L.ctrmat <= 0) return -1;
  int k = L.ctrmat - 1;
  if (!mx_inuse(k) || std::strcmp(mx_name(k), L.ctrname) != 0) return -1;
  return k;
}

// Compiles and evaluates a condition to a 1 x 1 value; -1 after a message
// (*notscalar tells a shape error from a compile or evaluation error).
int eval_scalar(const char* text, double* value, int* notscalar) {
  *notscalar = 0;
  int rows = 0, cols = 0, iv = 0;
  if (mx_exprparse(text, &rows, &cols, &iv) != 0) return -1;
  if (rows != 1 || cols != 1) {
    *notscalar = 1;
    return -1;
  }
  double out[2] = {0.0, 0.0};
  if (mx_expreval(0, 1, 1, out, 0, nullptr) != 0) return -1;
  *value = out[1];
  return 0;
}

}  // namespace

int rep_ncmd(int level) { return level >= 0 && level <= replev ? lv[level].ncmd : 0; }
const char* rep_cmd(int level, int i) {
  return level >= 0 && level <= replev && i >= 0 && i < lv[level].ncmd ? lv[level].cmds[i] : "";
}

void rep_notexec(const char* cmd) {
  if (silent < 0) msg_print("Not executed: %.60s\n", cmd);
}

int rep_alloc(int opt, int level, int kind) {
  if (opt == 1) {
    if (level != replev + 1 || level < 0 || level >= REP_MAXLEV) {
      std::fflush(stdout);
      std::fprintf(stderr, "ERROR2 in rep_alloc. opt=%d lev=%d replev=%d\n", opt, level, replev);
      std::_Exit(2);
    }
    LoopLevel& L = lv[level];
    L = LoopLevel();
    L.cmds = static_cast<char**>(std::calloc(REP_MAXCMD + 1, sizeof(char*)));
    if (!L.cmds) {
      err_report(ERR_NOMEM, 1);
      return -1;
    }
    L.cap = REP_MAXCMD;
    mem_account(L.cap, 4);
    L.kind = kind;
    L.state = 1;
    L.serial = ++serial_next;
    replev = level;
    return 0;
  }
  if (level < 0 || level >= REP_MAXLEV || level < replev) {
    std::fflush(stdout);
    std::fprintf(stderr, "ERROR1 in rep_alloc. opt=%d lev=%d replev=%d\n", opt, level, replev);
    std::_Exit(2);
  }
  LoopLevel& L = lv[level];
  int k = counter_slot(L);
  if (k >= 0) mat_alloc(k, 0);
  if (L.cond) {
    mem_account(-static_cast<std::int64_t>(L.condlen), 4);
    std::free(L.cond);
  }
  if (L.cmds) {
    while (L.ncmd > 0) drop_last(level);
    mem_account(-static_cast<std::int64_t>(L.cap), 4);
    std::free(L.cmds);
    if (level == replev) replev = level - 1;
  }
  if (L.isfalse) rep_skipnest = -1;
  L = LoopLevel();
  return 0;
}

void rep_dropall() {
  while (replev >= 0) rep_alloc(0, replev, lv[replev].kind);
  rep_skipnest = -1;
}

int rep_record(const char* cmd) {
  if (replev < 0) return 0;
  const bool end = is_loopend(cmd);
  LoopLevel& in = lv[replev];
  if (in.isfalse) {
    // A false while body: skipped, with nested loops counted so that only
    // the matching end command closes the level.
    if (rep_skipnest < 0) rep_skipnest = 0;
    if (is_loopstart(cmd)) rep_skipnest++;
    else if (end) rep_skipnest--;
    if (rep_skipnest >= 0) {
      // Outer loops still record it: their later passes may run it.
      for (int l = 0; l < replev; l++)
        if (lv[l].state == 1 && record_at(l, cmd, false) != 0) {
          rep_dropall();
          return -1;
        }
      return 1;
    }
  }
  for (int l = 0; l <= replev; l++) {
    if (lv[l].state != 1) continue;
    if (record_at(l, cmd, end && l == replev) != 0) {
      rep_dropall();
      return -1;
    }
  }
  return 0;
}

void rep_unrecord(const char* cmd) {
  for (int l = 0; l <= replev; l++) {
    LoopLevel& L = lv[l];
    if (L.state == 1 && L.ncmd > 0 && std::strcmp(L.cmds[L.ncmd - 1], cmd) == 0) drop_last(l);
  }
}

int rep_evalcond(int level, double* value) {
  if (level < 0 || level > replev || !lv[level].cond) return -1;
  // The condition is copied: compiling it may not change the stored text.
  std::string text(lv[level].cond);
  int notscalar = 0;
  double v = 0.0;
  if (eval_scalar(text.c_str(), &v, &notscalar) != 0) {
    if (notscalar) mx_error(8);
    return -1;
  }
  *value = std::fabs(v);
  return 0;
}

int repeat(int kind, int lev) {
  const int level = lev + 1;
  rep_echokind(kind);
  if (silent < 0)
    msg_print("[level %d]. Current memory: %lld bytes.\n", level,
              static_cast<long long>(mem_current));
  if (level >= REP_MAXLEV) {
    msg_print("Error: exceeded maximal level of loops.\n");
    cmd_reset();
    return -1;
  }
  if (rep_alloc(1, level, kind) != 0) {
    cmd_reset();
    return -1;
  }
  LoopLevel& L = lv[level];
  const char* cmd = cmdbuf;
  int rc = 0;
  if (kind == 0) {
    const char* c = cmd + std::strlen("while");
    const char* e = *c == '(' ? skip_value(c + 1) : c;
    if (*c != '(' || *e != ')' || e == c + 1) {
      rep_errmat(cmd, 0);
      rc = -1;
    } else {
      std::size_t n = static_cast<std::size_t>(e - (c + 1));
      L.cond = static_cast<char*>(std::malloc(n + 1));
      if (!L.cond) {
        err_report(ERR_NOMEM, 1);
        rc = -1;
      } else {
        std::memcpy(L.cond, c + 1, n);
        L.cond[n] = '\0';
        L.condlen = static_cast<int>(n + 1);
        mem_account(L.condlen, 4);
        double v = 0.0;
        if (rep_evalcond(level, &v) != 0) {
          rep_errmat(cmd, 0);
          rc = -1;
        } else {
          if (silent < 0) msg_print("expression: %s  Initial value: %lg", L.cond, v);
          if (v < mach_sqrteps) {
            L.isfalse = 1;
            if (silent < 0) msg_print(" [false]");
          }
          if (silent < 0) msg_print("\n");
        }
      }
    }
  } else if (!starts(cmd, "repeat(n=")) {
    rep_errmat(cmd, 0);
    rc = -1;
  } else {
    const char* p = cmd + std::strlen("repeat(n=");
    int rows = 0, cols = 0, iv = 0;
    const char* q = mx_args(p, 1, 0, &rows, &cols, &iv);
    double v = 0.0;
    if (!q) {
      rc = -1;
    } else if (mx_oprows[0] != 1 || mx_opcols[0] != 1 || !((v = mx_opdata[0][1]) >= 1.0)) {
      mx_argsfree();
      rep_errmat(cmd, 0);
      rc = -1;
    } else {
      mx_argsfree();
      L.count = v >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(v);
      char name[17] = {};
      if (*q == ',') {
        const char* r = mx_parsename(q + 1, name, 1);
        if (!r) {
          rc = -1;
        } else if (*r != ')' || r[1] != '\0') {
          rep_errmat(cmd, 0);
          rc = -1;
        } else if (mx_find(name, 0) >= 0) {
          rep_errmat(cmd, 1);
          rc = -1;
        } else {
          int k = mx_create(name, 1, 1);
          if (k < 0) {
            rc = -1;
          } else {
            mx_data(k)[1] = 1.0;
            mx_setdef(k, cmd);
            L.ctrmat = k + 1;
            std::memcpy(L.ctrname, name, sizeof L.ctrname);
          }
        }
      } else if (*q != ')' || q[1] != '\0') {
        rep_errmat(cmd, 0);
        rc = -1;
      }
      if (rc == 0 && silent < 0) {
        msg_print("Repeat for %d iterations.", L.count);
        if (L.ctrmat) msg_print(" Created matrix: %s", name);
        msg_print("\n");
      }
    }
  }
  if (rc != 0) rep_alloc(0, level, kind);
  cmd_reset();
  return rc;
}

namespace {

int unbalanced(int kind) {
  msg_print("Error: unbalanced end");
  if (silent < 0) msg_print("%s", kind_word(kind));
  msg_print("\n");
  brk_flag = 0;
  brk_nest = 0;
  return -1;
}

}  // namespace

int endrepeat(int kind, int lev) {
  // Only a level in its first pass can end here: a level that replays
  // holds no end command of its own.
  if (lev < 0 || lev != replev || lv[lev].kind != kind || lv[lev].state != 1)
    return unbalanced(kind);
  LoopLevel& L = lv[lev];
  if (L.ncmd > 0 && std::strcmp(L.cmds[L.ncmd - 1], cmdbuf) == 0) drop_last(lev);
  const unsigned serial = L.serial;
  int result = 0;
  long long last = 1;
  bool gone = false;
  if (!brk_flag && !L.isfalse) {
    L.state = 2;
    // The outer levels do not record what this level replays.
    int saved[REP_MAXLEV];
    unsigned saved_serial[REP_MAXLEV];
    for (int l = 0; l < lev; l++) {
      saved[l] = lv[l].state;
      saved_serial[l] = lv[l].serial;
      if (lv[l].state > 0) lv[l].state = -lv[l].state;
    }
    for (long long iter = 2;; iter++) {
      if (kind == 0) {
        double v = 0.0;
        if (rep_evalcond(lev, &v) != 0) {
          result = -1;
          break;
        }
        if (v < mach_sqrteps) break;
      } else {
        if (--L.count <= 0) break;
        int k = counter_slot(L);
        if (k >= 0) {
          if (mx_rows(k) == 1 && mx_cols(k) == 1) mx_data(k)[1] += 1.0;
          else L.ctrmat = 0;
        }
      }
      rep_echokind(kind);
      if (silent < 0) {
        msg_print("[level %d, iteration %lld]. Current memory: %lld bytes.\n", lev, iter,
                  static_cast<long long>(mem_current));
        prt_nchar('-', 76, 1);
      }
      last = iter;
      for (int c = 0; c < lv[lev].ncmd; c++) {
        if (cmdbuf_set(lv[lev].cmds[c]) != 0) {
          result = -1;
          break;
        }
        int r = cmd_exec(cmdbuf);
        if (!alive(lev, serial)) {
          gone = true;
          if (r != 0) result = r;
          break;
        }
        if (r != 0) {
          result = r;
          break;
        }
      }
      if (result != 0 || gone) break;
      if (replev != lev) {
        // The pass left an inner loop open.
        result = unbalanced(lv[replev].kind);
        break;
      }
      if (brk_flag) break;
    }
    for (int l = 0; l < lev; l++)
      if (alive(l, saved_serial[l])) lv[l].state = saved[l];
  }
  if (!gone && alive(lev, serial) && replev == lev) rep_alloc(0, lev, kind);
  if (result == 0 && !gone && silent < 0)
    msg_print("end%s[level %d, iteration %lld]. Current memory: %lld bytes.\n", kind_word(kind),
              lev, last, static_cast<long long>(mem_current));
  brk_flag = 0;
  brk_nest = 0;
  return result;
}

int if_cmd(const char* cmd) {
  if (cmd[0] == 'i' && starts(cmd, "if(")) {
    if (iflev >= IF_MAXLEV - 1) {
      msg_print("Error: exceeded maximal if levels.\n\n");
      return -1;
    }
    if (iflev >= 0 && if_skip[iflev]) {
      iflev++;
      if_skip[iflev] = 1;
      if_dead[iflev] = 0;
      return 0;
    }
    iflev++;
    if_skip[iflev] = 1;
    if_dead[iflev] = 1;
    const char* c = cmd + 3;
    const char* e = skip_value(c);
    if (*e != ')' || e == c) {
      rep_errmat(cmd, 0);
      if (!ierr) iflev--;
      return -1;
    }
    std::string text(c, static_cast<std::size_t>(e - c));
    double v = 0.0;
    int notscalar = 0;
    if (eval_scalar(text.c_str(), &v, &notscalar) != 0) {
      if (notscalar) {
        msg_print("Error: if() needs a scalar expression.\n");
      } else {
        msg_print("Error: can't evaluate if expression.\n");
        msg_print("Expression: %s\n", text.c_str());
      }
      // Without ierr the error abandons the command chain, so the failed
      // if opens no level; with ierr the level stays open with both
      // branches skipped, so that its else and endif still match.
      if (!ierr) iflev--;
      return -1;
    }
    if_dead[iflev] = 0;
    if_skip[iflev] = std::fabs(v) < mach_sqrteps ? 1 : 0;
    if (silent < 0) msg_print("if(%s) [level %d]\n\n", text.c_str(), iflev);
    return 0;
  }
  if (cmd[0] == 'e') {
    if (std::strcmp(cmd, "else") == 0) {
      if (iflev < 0) {
        msg_print("Error: unbalanced else.\n");
        return -1;
      }
      bool outer_skip = iflev > 0 && if_skip[iflev - 1];
      if (!outer_skip && !if_dead[iflev]) if_skip[iflev] = !if_skip[iflev];
      if (silent < 0) msg_print("else [level %d]\n\n", iflev);
      return 0;
    }
    if (std::strcmp(cmd, "endif") == 0) {
      if (iflev < 0) {
        msg_print("Error: unbalanced endif.\n");
        return -1;
      }
      int closed = iflev--;
      if (iflev >= 0 && if_skip[iflev]) return 0;
      if (silent < 0) msg_print("endif [level %d]\n\n", closed);
      return 0;
    }
  }
  if (iflev >= 0 && if_skip[iflev]) return 0;
  return 1;
}

void if_closeto(int level) {
  if (iflev > level) iflev = level < -1 ? -1 : level;
}

int break_cmd(const char* cmd) {
  if (cmd[0] == 'b' && std::strcmp(cmd, "break") == 0) {
    if (replev < 0) {
      msg_print("Error: misplaced break.\n");
      return -1;
    }
    brk_flag = 1;
    brk_nest = 0;
    if (silent < 0) msg_print("break\n\n");
    return 0;
  }
  if (brk_flag <= 0) return 1;
  if (replev < 0) {
    // The loop of the break was abandoned after an error.
    brk_flag = 0;
    brk_nest = 0;
    return 1;
  }
  // Loops inside the skipped rest are skipped whole, with their end commands.
  if (is_loopstart(cmd)) {
    brk_nest++;
  } else if (is_loopend(cmd)) {
    if (brk_nest == 0) return 1;
    brk_nest--;
  }
  rep_notexec(cmd);
  return 0;
}
