// Command interpreter: start-up and shutdown, the readers of command files
// and of the interactive prompt, and the executor with its error tail.
#include "core/cmd.h"
#include "core/control.h"
#include "core/help.h"
#include "core/infile.h"
#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "data/dmcmd.h"
#include "data/exchange/archive.h"
#include "data/vartab.h"
#include "ehist/episode.h"
#include "ehist/seq/seq.h"
#include "graph/gdata.h"
#include "matrix/mxtab.h"
#include "plot/ps.h"
#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <vector>

int ierr = 0;
int interactive = 0;
int maxnv = 0;
int maxmat = 0;
int cblen = 0;
int maxstd = 0;
char* cmdbuf = nullptr;
std::FILE* cf_stack[CF_MAXDEPTH] = {};
int cf_depth = 0;

static constexpr double NUQ_VERSION = 6.3;
static constexpr int CB_RESERVE = 200;

void cmd_banner() {
  out_direct("NUQ. Velsar (%3.1fa). ", NUQ_VERSION);
  const char* d = date_text();
  if (*d) out_direct("%s\n", d);
  else out_direct("\n");
}

void cmd_endreport() {
  out_direct("Current memory: %lld bytes. Max memory used: %lld bytes.\n",
             static_cast<long long>(mem_current), static_cast<long long>(mem_peak));
  out_direct("End of program. ");
  const char* d = date_text();
  out_direct("%s\n", d);
}

int cmdbuf_set(const char* text) {
  if (text == cmdbuf) return 0;
  std::size_t n = std::strlen(text);
  if (n > static_cast<std::size_t>(cblen) - 1) {
    err_report(ERR_CMDBUF_FULL, 1);
    return -1;
  }
  std::memmove(cmdbuf, text, n + 1);
  return 0;
}

void cf_closeall() {
  while (cf_depth > 0) {
    cf_depth--;
    if (cf_stack[cf_depth]) std::fclose(cf_stack[cf_depth]);
    cf_stack[cf_depth] = nullptr;
  }
  if (replev >= 0) rep_dropall();
}

// ---------------------------------------------------------------------------
// Command files.

namespace {
// The text after the ";" that ends a command on its line: one command per
// line is read, so a further command there is ignored, which the reader
// says once per line.  Blanks and further ";" after the command are passed
// over; a comment is no command.
struct IgnoredText {
  static constexpr std::size_t show = 40;  // characters shown
  std::string text;
  bool lead = true;
  bool stop = false;
  void take(int c) {
    if (stop) return;
    if (lead) {
      if (c == ' ' || c == '\t' || c == ';') return;
      lead = false;
      if (c == '#') {
        stop = true;
        return;
      }
    }
    if (c == '\0' || c == '\r' || text.size() >= show) {
      stop = true;
      return;
    }
    text += static_cast<char>(c);
  }
  void report() const {
    if (!text.empty())
      out_direct("Warning: text after the command on this line is ignored: %s\n", text.c_str());
  }
};
}  // namespace

// Reads one physical line of a command file whole, however long it is, and
// keeps its characters at cmdbuf + *count.  A comment, and the rest of a
// line after the ";" that ends a command, are read and dropped, so no tail
// of a long line is ever taken as a line of its own.  Returns 1 when a ";"
// ended the command, 0 at the end of the line, -1 at the end of the file
// before any character of the line, -2 when the kept text does not fit the
// buffer (the line is read to its end and nothing of it is kept), -3 after
// a read error, -4 for a line longer than FILE_MAXLINE (read no further).
static int cf_readline(std::FILE* fp, int* count, int* depth) {
  int c = std::getc(fp);
  if (c == EOF) return std::ferror(fp) ? -3 : -1;
  std::int64_t len = 0;
  const int start = *count;
  int n = start;
  char quote = 0;
  bool help = false;
  bool drop_eq = false;  // an "=" right behind "help" is dropped
  bool lead = true;      // still in the leading blanks
  bool rest = false;     // the rest of the line is dropped
  bool full = false;
  bool ended = false;
  IgnoredText tail;
  for (; c != EOF && c != '\n'; c = std::getc(fp)) {
    if (++len > FILE_MAXLINE) {
      cmdbuf[start] = '\0';
      return -4;
    }
    if (rest) {
      if (ended) tail.take(c);
      continue;
    }
    if (lead) {
      if (c == ' ' || c == '\t') continue;
      lead = false;
      if (c == '#') {
        rest = true;
        continue;
      }
    }
    if (c == '\0' || c == '\r') {
      rest = true;
      continue;
    }
    if (drop_eq) {
      drop_eq = false;
      if (c == '=') continue;
    }
    int keep = -1;
    if (c == '"' || c == '`') {
      if (quote == c) quote = 0;
      else if (!quote) quote = static_cast<char>(c);
      else keep = c;
    } else if (c == ' ' || c == '\t') {
      if (quote || help) keep = c;
    } else {
      if (c == '{') (*depth)++;
      else if (c == '}') (*depth)--;
      if (!quote && c == ';' && *depth <= 0) {
        ended = true;
        rest = true;
        continue;
      }
      if (!quote && c == '#') {
        rest = true;
        continue;
      }
      keep = c;
    }
    if (keep >= 0) {
      if (n >= cblen - 1) {
        full = true;
        rest = true;
        continue;
      }
      cmdbuf[n++] = static_cast<char>(keep);
    }
    if (!help && n == 4 && std::strncmp(cmdbuf, "help", 4) == 0) {
      help = true;
      drop_eq = true;
    }
  }
  if (std::ferror(fp)) {
    cmdbuf[start] = '\0';
    return -3;
  }
  if (full) {
    cmdbuf[start] = '\0';
    return -2;
  }
  cmdbuf[n] = '\0';
  *count = n;
  if (ended) tail.report();
  return ended ? 1 : 0;
}

// The line of each open command file read last.
static std::int64_t cf_lineno[CF_MAXDEPTH] = {};

int cf_readcmd(int k) {
  std::FILE* fp = cf_stack[k];
  int count = 0;  // characters kept for this command
  int depth = 0;  // brace depth, carried across lines
  cmdbuf[0] = '\0';
  for (;;) {
    if (cblen - count < CB_RESERVE) {
      err_report(ERR_CMDBUF_FULL, 2);
      return -1;
    }
    cf_lineno[k]++;
    int r = cf_readline(fp, &count, &depth);
    if (r == 1) return count > 0 ? 1 : 2;
    if (r == -1) return count == 0 ? 0 : -1;
    if (r == -2) {
      err_report(ERR_CMDBUF_FULL, 2);
      return -1;
    }
    if (r == -3 || r == -4) return r;
  }
}

static int cf_run(const char* name) {
  if (cf_depth >= CF_MAXDEPTH) {
    err_report(ERR_MAX_CMDFILES, 1);
    cf_closeall();
    return -1;
  }
  std::FILE* fp = file_openin(name, "r");
  if (!fp) {
    err_open(-1, name, 1);
    cf_closeall();
    return -1;
  }
  file_skipbom(fp);
  msg_print("Reading command file: %s\n", name);
  prt_nchar('=', 76, 1);
  cf_stack[cf_depth] = fp;
  cf_lineno[cf_depth] = 0;
  cf_depth++;
  int slot = cf_depth - 1;
  // The if levels a file opens end with it: left open they would skip
  // every later command of the caller without a word.
  const int if_base = iflev;
  for (;;) {
    int r = cf_readcmd(slot);
    if (r == 1) {
      if (cmd_exec(cmdbuf) != 0) {
        cf_closeall();
        if_closeto(if_base);
        return -1;
      }
    } else if (r == 2) {
      // An empty command (a lone ";") is passed over.
      continue;
    } else if (r == -1) {
      msg_print("Command file ends with an incomplete command.\n");
      cf_closeall();
      if_closeto(if_base);
      return -1;
    } else if (r == -3) {
      msg_print("Error: read error in file %s.\n", name);
      cf_closeall();
      return -1;
    } else if (r == -4) {
      file_toolong(cf_lineno[slot], name);
      cf_closeall();
      if_closeto(if_base);
      return -1;
    } else {
      std::fclose(fp);
      cf_stack[slot] = nullptr;
      cf_depth--;
      if (iflev > if_base) {
        out_direct("Warning: if without endif in command file %s.\n", name);
        if_closeto(if_base);
      }
      return 0;
    }
  }
}

int cmd_exec(const char* text) {
  // Output redirected to a file or pipe is flushed before every command, so
  // that the protocol up to here is kept whatever happens next.
  static const bool to_tty = isatty(STDOUT_FILENO) != 0;
  if (!to_tty) std::fflush(stdout);
  if (std::strncmp(text, "cf=", 3) == 0) {
    std::string name(text + 3);
    int r = cf_run(name.c_str());
    if (r != 0) run_error = 1;
    return r;
  }
  int r = cmdbuf_set(text);
  if (r == 0) {
    r = cmd_dispatch();
    if (r == 1) r = mac_expand(cmdbuf);
    if (r > 0) cmd_unknown(0);
  } else {
    cmdbuf[0] = '\0';
  }
  if (r != 0) run_error = 1;
  if (r < 0) {
    if (silent == 1 || silent == 3) cmd_unknown(1);
    if (!ierr) silent = 0;
  }
  if (r == 0) return 0;
  if (ierr) return 0;
  cf_closeall();
  return -1;
}

void cmd_unknown(int mode) {
  if (!cmdbuf[0]) return;
  out_direct("%s", mode == 0 ? "Unknown command: " : "Error while executing command: ");
  out_direct("%.20s", cmdbuf);
  if (mode == 1 || std::strlen(cmdbuf) > 20) out_direct(" ...");
  out_direct("\n");
  prt_nchar('-', 76, 1);
}

// ---------------------------------------------------------------------------
// Interactive input.

namespace {
// The cleaning of a typed line, one character at a time: quotes open and
// close and are dropped, blanks and tabs outside quotes are dropped unless
// the line began with "help", a CR right before the LF is dropped.
struct LineClean {
  char quote = 0;
  bool help = false;
  int kept = 0;
  // The character to keep for c (next is the character after it), or -1.
  int take(int c, int next, const char* line) {
    int keep = -1;
    if (c == '"' || c == '`') {
      if (quote == c) quote = 0;
      else if (!quote) quote = static_cast<char>(c);
      else keep = c;
    } else if ((c == ' ' || c == '\t') && !quote && !help) {
      // dropped
    } else if (c == '\r' && next == '\n') {
      // A CR before LF is the line end of another platform.
    } else {
      keep = c;
    }
    if (keep >= 0) kept++;
    if (!help && kept == 4 && std::strncmp(line, "help", 4) == 0) help = true;
    return keep;
  }
};
}  // namespace

void cmd_cleanline(char* line) {
  char* w = line;
  LineClean lc;
  for (const char* r = line; *r && *r != '\n'; r++) {
    int k = lc.take(static_cast<unsigned char>(*r), static_cast<unsigned char>(r[1]), line);
    if (k >= 0) *w++ = static_cast<char>(k);
  }
  *w = '\0';
}

// Reads one typed line whole, cleans it into the buffer at wpos (at most
// room - 1 characters) and scans it for braces and the ";" that ends the
// command; the rest of the line after that ";" is read and dropped.
// Returns 1 when the command ended, 0 when it goes on, -1 at the end of the
// input before any character, -2 when the cleaned line does not fit, -3
// for a line longer than FILE_MAXLINE (read no further).
static int typed_line(int wpos, int room, int* depth, int* len) {
  char* line = cmdbuf + wpos;
  *line = '\0';
  *len = 0;
  int c = std::getc(stdin);
  if (c == EOF) return -1;
  std::int64_t got = 1;  // characters of the line read
  LineClean lc;
  IgnoredText tail;
  int n = 0;
  bool ended = false, full = false;
  for (; c != EOF && c != '\n';) {
    if (++got > FILE_MAXLINE) {
      *line = '\0';
      return -3;
    }
    int next = std::getc(stdin);
    if (ended) tail.take(c);
    if (!ended && !full) {
      if (c == '\0') {
        // A NUL ends the text of the line, as in the command-file reader.
        while (next != EOF && next != '\n') {
          if (++got > FILE_MAXLINE) {
            *line = '\0';
            return -3;
          }
          next = std::getc(stdin);
        }
        break;
      }
      int k = lc.take(c, next, line);
      if (k >= 0) {
        if (k == '{') (*depth)++;
        else if (k == '}') (*depth)--;
        if (k == ';' && *depth <= 0) {
          ended = true;
        } else if (n >= room - 1) {
          full = true;
        } else {
          line[n++] = static_cast<char>(k);
          line[n] = '\0';
        }
      }
    }
    c = next;
  }
  line[n] = '\0';
  *len = n;
  if (full) return -2;
  if (ended) tail.report();
  return ended ? 1 : 0;
}

static void interactive_loop() {
  std::int64_t typed = 0;  // lines read
  for (;;) {
    int wpos = 0;
    int room = cblen - 1;
    int depth = 0;
    bool done = false;
    bool eof = false;
    cmdbuf[0] = '\0';
    while (!done) {
      if (room < CB_RESERVE) {
        err_report(ERR_CMDBUF_FULL, 1);
        wpos = 0;
        room = cblen - 1;
        depth = 0;
        cmdbuf[0] = '\0';
      }
      out_direct(": ");
      std::fflush(stdout);
      int len = 0;
      int r = typed_line(wpos, room, &depth, &len);
      typed++;
      if (r == -3) {
        // An endless line (standard input from /dev/zero) ends the input.
        file_toolong(typed, "standard input");
        r = -1;
      }
      if (r == -1) {
        eof = true;
        break;
      }
      if (r == -2) {
        // Nothing of a line that does not fit is run: the command is
        // begun again.
        err_report(ERR_CMDBUF_FULL, 1);
        wpos = 0;
        room = cblen - 1;
        depth = 0;
        cmdbuf[0] = '\0';
        continue;
      }
      if (r == 1) {
        done = true;
        break;
      }
      wpos += len;
      room -= len;
    }
    if (eof) {
      out_direct("\n");
      if (wpos > 0) out_direct("Warning: input ends inside a command.\n");
      return;
    }
    if (std::strncmp(cmdbuf, "quit", 4) == 0 || std::strncmp(cmdbuf, "exit", 4) == 0) return;
    cmd_exec(cmdbuf);
  }
}

// ---------------------------------------------------------------------------
// Start-up and shutdown.

static void shutdown() {
  bool warned = false;
  if (replev >= 0) {
    out_direct("Warning: program ends with incomplete loop.\n");
    rep_dropall();
    warned = true;
  }
  if (brk_flag > 0) {
    out_direct("Warning: program ends with unfinished break.\n");
    warned = true;
  }
  if (iflev >= 0) {
    out_direct("Warning: program ends with if without endif.\n");
    if_closeto(-1);
    warned = true;
  }
  psclose(0, 1, 0);
  tsel_off(0);
  vt_clearall();
  mx_tabfree();
  ep_free(0);
  seq_freeall(0);
  gdd_free(0);
  arc_close();
  macroclear();
  hlp_open(0);
  dblock_alloc(0);
  repsel_alloc(0);
  vt_strbufalloc(0);
  if (warned) prt_nchar('-', 76, 1);
  cmd_endreport();
}

static bool scan_int(const char* word, const char* prefix, int* v) {
  std::size_t n = std::strlen(prefix);
  if (std::strncmp(word, prefix, n) != 0) return false;
  return std::sscanf(word + n, "%d", v) == 1;
}

int nuq_main(int argc, char** argv) {
  // A write beyond the file-size limit fails like any other failed write
  // (the command fails, its temporary files are removed) instead of
  // killing the program with its protocol.
  std::signal(SIGXFSZ, SIG_IGN);
  cmd_banner();
  if (argc <= 1) {
    out_direct("Syntax: nuq commands ...\n");
    return 0;
  }
  mach(0);
  std::vector<std::int16_t> startup_word(static_cast<std::size_t>(argc), 0);
  maxnv = 0;
  maxmat = 0;
  interactive = 0;
  for (int k = 1; k < argc; k++) {
    const char* w = argv[k];
    int v = 0;
    if (std::strcmp(w, "ierr") == 0) {
      ierr = 1;
      startup_word[k] = 1;
    } else if (std::strcmp(w, "i") == 0) {
      interactive = 1;
      startup_word[k] = 1;
    } else if (scan_int(w, "maxnv=", &v)) {
      if (v < 1 || v > 32000) {
        out_direct("Error: range of maxnv is 1 ... 32000.\n");
        return 2;
      }
      maxnv = v;
      startup_word[k] = 1;
    } else if (scan_int(w, "maxmat=", &v)) {
      // Matrix operands are coded below the variable codes, which leaves
      // room for 2000 matrices.
      if (v < 1 || v > 2000) {
        out_direct("Error: range of maxmat is 1 ... 2000.\n");
        return 2;
      }
      maxmat = v;
      startup_word[k] = 1;
    } else if (scan_int(w, "cblen=", &v)) {
      cblen = v;
      startup_word[k] = 1;
    } else if (scan_int(w, "maxstd=", &v)) {
      maxstd = v;
      if (v > 0) startup_word[k] = 1;
    }
  }
  if (maxnv <= 0) maxnv = 2000;
  if (maxmat <= 0) maxmat = 200;
  if (maxstd < 1) maxstd = 20;
  if (cblen < 1000) cblen = 20000;

  cmdbuf = static_cast<char*>(std::calloc(static_cast<std::size_t>(cblen), 1));
  if (!cmdbuf) {
    err_report(ERR_NOMEM, 1);
    return 2;
  }
  mem_account(cblen, 1);
  if (vt_alloc() != 0) {
    out_direct("Insufficient memory for variables.\n");
    return 2;
  }
  if (mx_tabinit() != 0) {
    out_direct("Insufficient memory for matrices.\n");
    return 2;
  }
  out_direct("Current memory: %lld bytes.\n\n", static_cast<long long>(mem_peak));

  int status = 0;
  for (int k = 1; k < argc; k++) {
    if (startup_word[k]) continue;
    if (cmd_exec(argv[k]) != 0) {
      status = 1;
      break;
    }
  }
  if (interactive)
    out_direct("Starting interactive mode. Max length of command buffer: %d\n", cblen - 10);
  silent = 0;
  if (interactive) interactive_loop();
  shutdown();
  std::fflush(stdout);
  // A run in which any command failed or printed an error ends with 1,
  // whether or not ierr let the command files go on.
  if (run_error) status = 1;
  return status;
}
