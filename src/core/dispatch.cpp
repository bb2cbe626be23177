// The keyword dispatcher and the command table.
//
// The table lists every command keyword of the language in test order; the
// first entry whose keyword matches the start of the command (or the whole
// command, for exact entries) wins, so the order decides between keywords
// that are prefixes of others.  An entry without a handler answers like an
// unknown keyword, and stops the search so that no shorter keyword behind it
// can take the command.
#include "core/cmd.h"
#include "core/control.h"
#include "core/help.h"
#include "core/info.h"
#include "core/mach.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/shared.h"
#include "data/dmcmd.h"
#include "data/exchange/archive.h"
#include "data/exchange/spss.h"
#include "data/exchange/stata.h"
#include "data/filetools/filetools.h"
#include "data/namelist.h"
#include "data/nvar.h"
#include "data/pdata.h"
#include "data/recode.h"
#include "data/sysfile.h"
#include "ehist/episode.h"
#include "ehist/gdf.h"
#include "ehist/lsreg1.h"
#include "ehist/ltb.h"
#include "ehist/ple.h"
#include "ehist/rate.h"
#include "ehist/seq/seq.h"
#include "expr/evalf.h"
#include "expr/integ.h"
#include "expr/parse_cmd.h"
#include "graph/gcmd.h"
#include "graph/gdata.h"
#include "matrix/midf.h"
#include "matrix/mxtab.h"
#include "numeric/igmin.h"
#include "plot/axis.h"
#include "plot/contour.h"
#include "plot/deco.h"
#include "plot/hullplot.h"
#include "plot/lineplot.h"
#include "plot/plg.h"
#include "plot/ps.h"
#include "plot/scplot.h"
#include "plot/xfile.h"
#include "plot/xplot.h"
#include "stats/brr.h"
#include "stats/com.h"
#include "stats/conj.h"
#include "stats/descr.h"
#include "stats/fml.h"
#include "stats/glm.h"
#include "stats/idata.h"
#include "stats/ineq.h"
#include "stats/loglin.h"
#include "stats/lowess.h"
#include "stats/lsreg.h"
#include "stats/nlreg.h"
#include "stats/qreg.h"
#include "stats/rmod.h"
#include "stats/smooth.h"
#include "stats/spline.h"
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Decides how much of the command the keyword must account for. "data" is exact, so "datax" runs
// no entry at all, while "freq" is a prefix, so "freq(x)" runs it and the handler deals with the
// rest.
enum class Match { Prefix, Exact, SilentNum };
// When the separator line of 76 '-' follows the command.
enum class Sep {
  Always,
  // With silent at 0 or above, a command of this kind that succeeds leaves no line, so replayed
  // loop and matrix commands do not fill the output with dashes.
  Loop,     // only after a failure or below silent level 0
  PrintOk,  // not after a successful print(
  Never
};
using Handler = int (*)();

// One row of the command table. Rows are tried from the top, so the position of a row is as much a
// part of its meaning as its fields.
struct CmdEntry {
  const char* keyword;
  Match match;
  // The pointer takes no arguments, so a handler finds the command text in the shared cmdbuf.
  // cmd_dispatch takes a negative result as failure and 1 as "no such command"; any other value
  // goes back to its caller unchanged.
  Handler handler;  // nullptr: not a command of this program yet
  Sep sep;
};

// Sets the shared ierr and counts as a success: the result 0 keeps open loops alive, which a
// negative result would drop.
int cmd_ierr() {
  ierr = 1;
  return 0;
}

// Runs only after entry_matches has read a number with the same format, so the starting 0 is just
// a default. Text behind the number is ignored: "silent=2x" sets 2.
int cmd_silent_set() {
  int v = 0;
  std::sscanf(cmdbuf, "silent=%d", &v);
  // Values outside -1 ... 3 are pulled to the nearer end instead of being rejected: "silent=7"
  // stores 3 and "silent=-5" stores -1.
  if (v < -1) v = -1;
  if (v > 3) v = 3;
  silent = v;
  return 0;
}

// Also answers "silent=" without a readable number: the SilentNum entry refuses it and the prefix
// entry "silent" behind it takes the command.
int cmd_silent_show() {
  out_direct("Current value of silent: %d\n", silent);
  return 0;
}

// Passes everything after the "$" to the system shell and waits for it to end. A failing shell
// command leads to a note, not to a failed command, so an open loop goes on.
int cmd_shell() {
  if (cmd_echo(1) != 0) return -1;
  // Empties our own buffer first; otherwise text printed before the call could appear after the
  // output of the child process.
  std::fflush(stdout);
  // The shell's commands get the file-size signal as usual.
  auto xfsz = std::signal(SIGXFSZ, SIG_DFL);
  // A nonzero status covers both a command that ended with an error and a shell that could not be
  // started.
  int st = std::system(cmdbuf + 1);
  // Puts back the disposition saved before the call, so the default action for the file-size
  // signal holds only while the shell runs.
  std::signal(SIGXFSZ, xfsz);
  if (st != 0)
    msg_print("Note: shell returned error.\n");
  else
    msg_print("\n> end of shell execution.\n");
  return 0;
}

constexpr Match P = Match::Prefix;
constexpr Match E = Match::Exact;
constexpr Sep A = Sep::Always;
constexpr Sep L = Sep::Loop;

// A keyword that begins with another one must stand before it: "freq1" before "freq", "arcvc"
// before "arcv", "plotsp" before "plots" and "plots" before "plot". The catch-all "m" must stay
// behind the named m commands, or it would take "mproc" and "macrodef" too. The lambdas capture
// nothing, so they convert to plain function pointers, and those that pass replev read its value
// when the command runs, not when the table is built.
const CmdEntry cmd_table[] = {
    // a
    {"arcd=", P, arcd, A},
    {"arcc", E, arcc, A},
    {"arcvc", P, arcvc, A},
    {"arcv", P, arcv, A},
    {"atab", P, atab, A},
    // b
    {"brr", P, brr, A},
    {"becl", P, becl, A},
    // c
    {"ccnt=", P, ccnt, A},
    {"clearnl", P, clearnl, A},
    {"clear", P, clear, A},
    {"cwt", P, cwt, A},
    {"cov", P, [] { return cov(0); }, A},
    {"corr", P, [] { return cov(1); }, A},
    {"com", P, com, A},
    {"conj", P, conj, A},
    // d
    {"dump", P, dump, A},
    {"dsplit", P, dsplit, A},
    {"data1", E, [] { return data(1); }, A},
    {"data", E, [] { return data(0); }, A},
    {"dstat", P, dstat, A},
    {"dplot", P, dplot, A},
    {"dblock", P, dblock, A},
    // e
    {"edef", P, edef, A},
    {"endwhile", E, [] { return endrepeat(0, replev); }, L},
    {"endrepeat", E, [] { return endrepeat(1, replev); }, L},
    {"epdat", P, epdat, A},
    {"epsdat", P, epsdat, A},
    {"evalfi", P, [] { return evalf(1); }, A},
    {"evalf", P, [] { return evalf(0); }, A},
    {"esort", P, esort, A},
    {"eskip", P, eskip, A},
    {"eselect", P, eselect, A},
    {"emerge", P, emerge, A},
    {"ejoin", P, ejoin, A},
    {"expm", P, expm, A},
    // f
    {"fml", P, [] { return fml(0); }, A},
    {"fmin", P, [] { return fml(1); }, A},
    {"freg", P, [] { return fml(2); }, A},
    {"frml", P, [] { return fml(3); }, A},
    {"freq1", P, [] { return freq(1); }, A},
    {"freq2", P, [] { return freq(2); }, A},
    {"freq", P, [] { return freq(0); }, A},
    // g
    {"glm", P, glm, A},
    {"gmin", P, [] { return gmin(0); }, A},
    {"gdd", P, gdd, A},
    {"gcd", P, gcd, A},
    {"gcon", P, gcon, A},
    {"gdcyc", P, gdcyc, A},
    {"gcyc", P, gcyc, A},
    {"gdp", P, gdp, A},
    {"gni", P, gni, A},
    {"gdln", P, gdln, A},
    {"gio", P, gio, A},
    {"gdcon", P, gdcon, A},
    {"gfcf", P, gfcf, A},
    {"gfc", P, gfc, A},
    {"gbcf", P, gbcf, A},
    {"gep", P, gep, A},
    {"gtcl", P, gtcl, A},
    {"gflow", P, gflow, A},
    {"gcliq", P, gcliq, A},
    {"ggcliq", P, ggcliq, A},
    {"gev", P, gev, A},
    {"gsort", P, gsort, A},
    {"gst", P, gst, A},
    {"gnst", P, gnst, A},
    {"gmst", P, gmst, A},
    {"gcut", P, gcut, A},
    {"gsp", P, gsp, A},
    {"giset", P, giset, A},
    {"gpro", P, gpro, A},
    {"gcset", P, gcset, A},
    {"gcni", P, gcni, A},
    {"gap", P, gap, A},
    {"gqap", P, gqap, A},
    {"gloc", P, gloc, A},
    {"gdf", P, gdf, A},
    // h
    {"help=", P, [] { return help(cmdbuf + 5); }, A},
    {"help", P, [] { return help(cmdbuf + 4); }, A},
    {"hcls", P, hcls, A},
    {"hcld", P, hcld, A},
    // i
    {"ierr", E, cmd_ierr, A},
    {"int", P, ni_int, A},
    {"ineq", P, ineq, A},
    {"imean", P, imean, A},
    {"ivar", P, ivar, A},
    {"igini", P, igini, A},
    {"idf(", P, [] { return idf(0); }, A},
    {"iddf(", P, [] { return idf(2); }, A},
    // l
    {"lcnt", P, lcnt, A},
    {"lsreg1", P, lsreg1, A},
    {"lsreg", P, lsreg, A},
    {"l1reg", P, l1reg, A},
    {"ltb", P, ltb, A},
    {"local(", P, [] { return local(cmdbuf + 6); }, A},
    {"loglin", P, loglin, A},
    // m: whatever the named entries do not take goes to the matrix commands
    {"mem", E, mem, L},
    {"mach", E, [] { return mach(1); }, A},
    {"macrodef", P, macrodef, A},
    {"macrolist", P, macrolist, A},
    {"macroclear", P, macroclear, A},
    {"mproc", P, mproc, A},
    {"m", P, mx_dispatch, L},
    // n
    {"nvar(", P, nvar, A},
    {"nlist", P, nlist, A},
    {"ndvar", P, ndvar, A},
    {"niset", P, niset, A},
    {"nlreg", P, nlreg, A},
    {"npreg", P, npreg, A},
    {"nncl", P, nncl, A},
    // p
    {"print(", P, print, Sep::PrintOk},
    {"parse=", P, parse, A},
    {"pdata", P, pdata, A},
    {"ple", P, ple, A},
    {"ptree", P, ptree, A},
    {"pltree", P, pltree, A},
    {"psfile=", P, psfile, A},
    {"psetup", P, psetup, A},
    {"psclose", E, psclose_cmd, A},
    {"plxa", P, [] { return plxa(0, 0, 0, 1, 0.2); }, A},
    {"plya", P, [] { return plxa(1, 0, 0, 1, 0.2); }, A},
    {"plframe", P, plframe, A},
    {"plabel", P, [] { return plabel(0); }, A},
    {"pxlabel", P, [] { return plabel(1); }, A},
    {"pylabel", P, [] { return plabel(2); }, A},
    {"plxgrid", P, [] { return plxgrid(0); }, A},
    {"plygrid", P, [] { return plxgrid(1); }, A},
    {"pltext", P, pltext, A},
    {"plrec", P, plrec, A},
    {"plotp", P, [] { return plotp(0); }, A},
    {"plotm", P, plotm, A},
    {"plotf", P, plotf, A},
    {"ploth", P, ploth, A},
    {"plotd", P, plotd, A},
    {"ploto", P, [] { return ploto(0); }, A},
    {"plote", P, [] { return ploto(1); }, A},
    {"plotk", P, plotk, A},
    {"plotch", P, plotch, A},
    {"plotc", P, plotc, A},
    {"plotsp", P, [] { return plotsp(0); }, A},
    {"plots", P, [] { return plotsp(1); }, A},
    {"plot", P, [] { return plotp(1); }, A},
    {"plg", P, plg, A},
    // q
    {"quant", P, quant, A},
    {"qreg", P, qreg, A},
    // r
    {"rsys", P, rsys, A},
    {"repeat", P, [] { return repeat(1, replev); }, L},
    {"recode", P, recode, A},
    {"rspss1", P, rspss1, A},
    {"rspss", P, rspss, A},
    {"rstata", P, rstata, A},
    {"rate", P, rate, A},
    {"repsel", P, repsel, A},
    {"range", P, [] { return gmin(1); }, A},
    {"rmod", P, rmod, A},
    // s
    {"silent=", Match::SilentNum, cmd_silent_set, Sep::Never},
    {"silent", P, cmd_silent_show, A},
    {"seq", P, seq_dispatch, A},
    {"segr", P, segr, A},
    {"sma", P, sma, A},
    {"smd", P, smd, A},
    {"spl", P, spl, A},
    {"scplot", P, scplot, A},
    {"sddf(", P, [] { return idf(1); }, A},
    // t
    {"time", E, time_cmd, A},
    {"tsel=", P, tsel, A},
    // w
    {"wspss1", P, wspss1, A},
    {"wspss", P, wspss, A},
    {"wstata", P, wstata, A},
    {"wsys", P, wsys, A},
    {"while", P, [] { return repeat(0, replev); }, L},
    // x
    {"xopen", P, xopen, A},
    {"xdelete", P, xdelete, A},
    {"xlog", P, xlog, A},
    {"xconh", P, xconh, A},
    {"xreg", P, xreg, A},
    {"xplotf", P, xplotf, A},
    {"xplot", P, xplot, A},
    {"xf", P, xf, A},
    {"xdens", P, xdens, A},
    // $
    {"$", P, cmd_shell, A},
};

// Compares case-sensitively from the first character, so leading blanks in cmd would prevent a
// match.
bool entry_matches(const CmdEntry& e, const char* cmd) {
  switch (e.match) {
    case Match::Exact:
      return std::strcmp(cmd, e.keyword) == 0;
    case Match::Prefix:
      return std::strncmp(cmd, e.keyword, std::strlen(e.keyword)) == 0;
    // Requires a number, not just the keyword, so that "silent=abc" falls through to the entry
    // that shows the current value.
    case Match::SilentNum: {
      int v;
      return std::sscanf(cmd, "silent=%d", &v) == 1;
    }
  }
  return false;
}

// Runs one handler and settles its parameter files and output files afterwards. Handlers can nest,
// because a command may run further commands; what belongs to one call is therefore held in locals
// and the shared state is put back at the end.
int run_handler(Handler h) {
  // A parameter file that could not be written fails the command that
  // wrote it, whatever the handler returns; commands run inside it keep
  // their own account.
  const int outer = par_wfail;
  // Starts this command with a clear flag; a write failure already noted for the enclosing command
  // waits in outer.
  par_wfail = 0;
  // Marks where this command's output files begin, so that the commit below is told which ones
  // belong to it and not to an enclosing command.
  const std::size_t mark = par_outmark();
  int r;
  par_outdepth++;
  try {
    r = h();
  } catch (const std::bad_alloc&) {
    // Running out of memory becomes an ordinary failure of this one command. The catch also lets
    // control reach the lines below, which lower the depth, restore the flag and settle the output
    // files.
    err_report(ERR_NOMEM, 1);
    r = -1;
  }
  par_outdepth--;
  // Must come before the commit: a parameter file that failed turns 0 into -1, and the commit then
  // sees a failed command. Results of 1 or below 0 stay as they are.
  if (par_wfail && r == 0) r = -1;
  // Restores the enclosing command's flag, so a write failure in here reaches it only through the
  // returned value.
  par_wfail = outer;
  // The command's output files replace earlier ones only when it succeeded.
  if (par_outcommit(mark, r >= 0) != 0 && r == 0) r = -1;
  return r;
}

}  // namespace

// Takes the command in cmdbuf through four stages: recording for open loops, the if stack, a
// pending break, and the keyword table. Returns 1 when nobody recognises the command, 0 when it
// was done or skipped, and a negative value when it failed.
int cmd_dispatch() {
  if (replev >= 0) {
    // Recording comes before the if and break stages, so the loop also stores if(, else, endif,
    // break and commands in a false branch. Each replay can then decide its conditions anew.
    int r = rep_record(cmdbuf);
    // A body whose condition was false is still recorded but not executed; such a command is
    // traced and counts as done.
    if (r == 1) {
      rep_notexec(cmdbuf);
      return 0;
    }
    if (r == -1) return -1;
  }
  // Asked before break_cmd: a break in a false branch is swallowed here and never becomes pending,
  // and if(, else and endif are still followed while a break is pending.
  int r = if_cmd(cmdbuf);
  if (r != 1) return r;
  r = break_cmd(cmdbuf);
  if (r != 1) return r;

  for (const CmdEntry& e : cmd_table) {
    // The first-character test is a shortcut that skips most string comparisons. It cannot change
    // the outcome, since all kinds of match need the keyword's own first letter. An empty command
    // matches no entry and ends in the final return.
    if (e.keyword[0] != cmdbuf[0] || !entry_matches(e, cmdbuf)) continue;
    if (!e.handler) return 1;
    r = run_handler(e.handler);
    // Leaves before the loop and separator handling, so an unrecognised command is reported like
    // one missing from the table. An example is a word starting with "m" that the matrix commands
    // refuse.
    if (r == 1) return 1;  // a sub-dispatcher found no command of its own
    // replev is read again here because the handler may itself have opened or closed levels. A
    // failure abandons the whole nest of loops, not just the innermost level.
    if (replev >= 0 && r < 0) rep_dropall();
    bool sep = true;
    switch (e.sep) {
      case Sep::Always: break;
      // silent is read after the handler has run. With silent at 0, a successful "endwhile" prints
      // no line; a failed one does, and so does any at silent -1.
      case Sep::Loop: sep = r != 0 || silent < 0; break;
      case Sep::PrintOk: sep = r != 0; break;
      case Sep::Never: sep = false; break;
    }
    if (sep) prt_nchar('-', 76, 1);
    return r;
  }
  return 1;
}
