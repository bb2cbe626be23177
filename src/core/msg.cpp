// Messages, error codes and fatal errors: the printers and tables of msg.h.
#include "core/msg.h"
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Prints the program's messages and keeps the state that decides what is shown and how the run
// ends. msg_print, which the error, warning and "written to" printers go through, first checks
// whether a text opens an error message and sets run_error, and only then honours silent;
// out_direct makes a narrower check and ignores silent. err_report takes its text from err_table
// by code. numprob_report prints the raised numprob flags and leaves them set until numprob_clear.
// Progress lines and fatal bypass msg_print and write to standard error.
int silent = 0;
int run_error = 0;
std::int16_t numprob[21] = {};

// True for a text that opens an error message: "Error" or "Syntax error"
// after leading newlines, "Error" going on with a blank, ":", "(", "." or
// a conversion (not a column heading "Error" or a count of "Errors").
static bool is_error_text(const char* t) {
  while (*t == '\n') t++;
  if (std::strncmp(t, "Syntax error", 12) == 0) return true;
  if (std::strncmp(t, "Error", 5) != 0) return false;
  // The five letters matched, so t[5] is within the text: for a bare "Error" it is the closing
  // NUL, which is not in the list below, and the result is false, as it is for "Errors".
  char c = t[5];
  return c == ' ' || c == ':' || c == '(' || c == '.' || c == '%';
}

// Notes an error message printed through fmt: a literal text, or (args)
// a lone "%s" (with its newline) whose argument is the message.
static void note_error(const char* fmt, va_list ap, bool args) {
  if (is_error_text(fmt)) {
    run_error = 1;
    return;
  }
  // Only for these two formats is the first argument known to be a string; with another format
  // va_arg could read an argument of a different type.
  if (args && (std::strcmp(fmt, "%s") == 0 || std::strcmp(fmt, "%s\n") == 0)) {
    va_list aq;
    // The argument is read from a copy, so the caller's list stays unread.
    va_copy(aq, ap);
    const char* a = va_arg(aq, const char*);
    va_end(aq);
    if (a && is_error_text(a)) run_error = 1;
  }
}

void msg_print(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // Runs ahead of the silent test, because a silenced error must still set run_error. Once that is
  // set the scan is skipped.
  if (!run_error) note_error(fmt, ap, true);
  va_end(ap);
  if (silent == 1 || silent == 3) return;
  va_start(ap, fmt);
  std::vfprintf(stdout, fmt, ap);
  va_end(ap);
}

void msg_trace(const char* fmt, ...) {
  // Traces need a negative level, and their texts are not searched for errors.
  if (silent >= 0) return;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stdout, fmt, ap);
  va_end(ap);
}

void out_direct(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // Texts shown as they stand (help entries) are no messages of their own.
  if (!run_error) note_error(fmt, ap, false);
  std::vfprintf(stdout, fmt, ap);
  va_end(ap);
}

void msg_nl() { msg_print("\n"); }

void prt_nchar(char c, int n, int nl) {
  // The same levels as in msg_print, so filler characters vanish together with the texts around
  // them; level 2 still prints.
  if (silent == 1 || silent == 3) return;
  for (int i = 0; i < n; i++) std::fputc(c, stdout);
  if (nl) std::fputc('\n', stdout);
}

void fprt_nchar(std::FILE* stream, char c, int n, int nl) {
  // Standard output takes the way through prt_nchar and so obeys silent; a file gets its
  // characters at any level.
  if (stream == stdout) {
    prt_nchar(c, n, nl);
    return;
  }
  for (int i = 0; i < n; i++) std::fputc(c, stream);
  if (nl) std::fputc('\n', stream);
}

const char* date_text() {
  // The result points into this one buffer: the next call overwrites it, so a caller that keeps
  // the date must copy it.
  static char buf[32];
  std::time_t t = std::time(nullptr);
  if (t == static_cast<std::time_t>(-1)) return "";
  std::tm tmv;
  if (!localtime_r(&t, &tmv)) return "";
  // The fixed calendar form: "Www Mmm dd hh:mm:ss yyyy".
  if (std::strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Y", &tmv) == 0) return "";
  return buf;
}

void prt_datetime(std::FILE* stream) {
  const char* d = date_text();
  // An unavailable clock gives an empty text, and then not even the newline is written.
  if (!*d) return;
  if (stream == stdout)
    msg_print("%s\n", d);
  else
    std::fprintf(stream, "%s\n", d);
}

static const char* const err_table[44] = {
    "Syntax error.",
    "Insufficient memory.",
    "Error: no relational/graph data defined.",
    "Error: syntax error or undefined variables.",
    "Error: exceeded max number of variables.",
    "Error: no variables.",
    "Error: can't open or read input file.",
    "Error: command needs at least two variables.",
    "Error: no data archive defined.",
    "Error: no PostScript output file.",
    "Error: exceeded max number of sequence data structures.",
    "Error: need sequence 0 data structure.",
    "Error: no sequence data defined.",
    "Error: exceeded max number of model parameters.",
    "Error: no episode data defined.",
    "Error: keep and drop options not compatible.",
    "Error: need time points/periods.",
    "Error: no data matrix (command ignored).",
    "Error: no patterns defined.",
    "Error in pattern definition.",
    "Pattern definition inconsistent with selected state space.",
    "Error: exceeded max number of string variables.",
    "Error: insufficient memory for string variables.",
    "Error: need an rc parameter.",
    "Error: need even number of points.",
    "Error: need at least two points.",
    "Error: need an output file.",
    "Error: selection results in zero cases.",
    "Error: must be only a single wave.",
    "Error: number of cases is less than number of variables.",
    "Error: need at least two groups.",
    "Syntax error in function definition.",
    "Error: time periods must begin with zero.",
    "Syntax error in model definition.",
    "Error: exceeded maximum number of y terms.",
    "Error: y terms must be recursive.",
    "Error: reached max level of command files.",
    "Error: need multi-episode data.",
    "Error in creating episode data.",
    "Error: cannot use type 5 variables (type 3 operators).",
    "Error: reference to cj terms not possible.",
    "Error: varlist must not contain brackets.",
    "Error: exceeded max length of command buffer.",
    "Error: in reading value labels.",
};

const char* err_text(int code) {
  if (code < -44 || code > -1) return "Undefined error.";
  // Code -1 reads entry 0 and code -44 entry 43, so the table must keep the order of ErrCode.
  return err_table[-code - 1];
}

static void newlines(int n) {
  for (int i = 0; i < n; i++) msg_print("\n");
}

long err_nnomem = 0;

void err_report(int code, int n) {
  // Set outright, since some table texts, such as "Insufficient memory.", have no opening that
  // is_error_text recognises.
  run_error = 1;
  if (code == ERR_NOMEM) err_nnomem++;
  msg_print("%s", err_text(code));
  newlines(n);
}

void err_open(int code, const char* path, int n) {
  run_error = 1;
  if (code == -1)
    msg_print("Error: can't open: %s", path);
  else
    msg_print("Undefined error.");
  newlines(n);
}

void warn_report(int code, int n) {
  const char* t = "Warning ...";
  if (code == -1) t = "sel parameter ignored.";
  else if (code == -2) t = "procedure is incompatible with episode splitting.";
  else if (code == -3) t = "varlist contains type 5 variables.";
  msg_print("Warning: %s", t);
  newlines(n);
}

void msg_written(int kind, const char* path, int n) {
  const char* t = "...";
  if (kind == 1) t = "Data written to";
  else if (kind == 2) t = "Covariance matrix written to";
  else if (kind == 3) t = "Estimated values written to";
  msg_print("%s: %s", t, path);
  newlines(n);
}

void fatal(int n) {
  // Brings out pending protocol text before the message, because _Exit runs no exit handlers and
  // need not flush open streams.
  std::fflush(stdout);
  std::fprintf(stderr, "ERROR %d. CAN'T CONTINUE.\n", n);
  std::fprintf(stderr, "PLEASE REPORT THIS ERROR TO THE PROGRAM'S AUTHOR.\n");
  std::fflush(stderr);
  std::_Exit(2);
}

void numprob_clear() {
  for (int k = 1; k <= 20; k++) numprob[k] = 0;
}

void numprob_report() {
  static const char* const lines[21] = {
      nullptr,
      "  1 : overflow/underflow in exp() or log().",
      "  2 : overflow/underflow in log-likelihood.",
      nullptr,
      "  4 : Hessian not positive definite.",
      "  5 : error in evaluating type 4 variable.",
      "  6 : error in range of probabilities.",
      "  7 : inaccuracy in incomplete gamma integral.",
      "  8 : inaccuracy in incomplete beta integral.",
      "  9 : error in covariance matrix.",
      " 10 : integration not always achieved required accuracy.",
  };
  bool any = false;
  for (int k = 1; k <= 20; k++) {
    if (!numprob[k]) continue;
    if (!any) msg_print("Numerical problems.\n");
    any = true;
    // Flag 3 and flags 11 to 20 have no line of their own; raised alone, they bring the heading
    // and the closing blank line only.
    if (k <= 10 && lines[k]) msg_print("%s\n", lines[k]);
  }
  if (any) msg_print("\n");
}

void prog_records(long n, int last, int written) {
  if (silent >= 2) return;
  // With prog_every at 1000 the line appears at records 1000, 2000 and so on, and at the last
  // record whatever its number.
  if (!last && n % prog_every != 0) return;
  // The carriage return puts the cursor back at the line's start, so the next count overwrites
  // this one; the final call adds a newline to keep it.
  std::fprintf(stderr, written ? "Records written: %7ld     %c" : "Read records: %7ld     %c", n, '\r');
  if (last) std::fputc('\n', stderr);
  std::fflush(stderr);
}
