// Messages, error codes and fatal errors.
// Owns the silent level, the message and trace printers, the ErrCode table,
// the warnings, the "written to" messages, the numerical-problem flags, the
// progress line of record loops and the date line.  All protocol output of
// the program goes through these printers so that one setting controls it.
#pragma once
#include <cstdio>
#include <cstdint>

// Output level: below 0 traces too; 1 and 3 silence msg_print; from 2 on
// progress lines are left out.
extern int silent;

// Set once any command of the run has failed or printed an error message
// (a message of msg_print or out_direct that begins with "Error" or
// "Syntax error", silenced or not, and every err_report/err_open); the
// program then ends with status 1.
extern int run_error;

// Numerical-problem flags 1 ... 20 (index 0 unused).
extern std::int16_t numprob[21];
constexpr int prog_every = 1000;

void msg_print(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void msg_trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void msg_nl();
// Text printed directly on standard output, never silenced (banner, start-up
// errors, unknown-command reports, help display).
void out_direct(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

void prt_nchar(char c, int n, int nl);
void fprt_nchar(std::FILE* stream, char c, int n, int nl);
// n blanks (none for n <= 0) on the protocol, or into a file.
inline void prt_blanks(int n) { prt_nchar(' ', n, 0); }
inline void fprt_blanks(std::FILE* stream, int n) { fprt_nchar(stream, ' ', n, 0); }
void prt_datetime(std::FILE* stream);
// The 24-character calendar date line ("Sat Dec 26 10:35:09 2026"), empty
// when the clock is unavailable.
const char* date_text();

enum ErrCode {
  ERR_SYNTAX = -1, ERR_NOMEM = -2, ERR_NO_GRAPH = -3, ERR_UNDEF_VAR = -4,
  ERR_MAX_VARS = -5, ERR_NO_VARS = -6, ERR_INPUT_FILE = -7, ERR_TWO_VARS = -8,
  ERR_NO_ARCHIVE = -9, ERR_NO_PSFILE = -10, ERR_MAX_SEQ = -11, ERR_NEED_SEQ0 = -12,
  ERR_NO_SEQ = -13, ERR_MAX_PARAMS = -14, ERR_NO_EPISODES = -15, ERR_KEEP_DROP = -16,
  ERR_NEED_TIMES = -17, ERR_NO_DATA = -18, ERR_NO_PATTERNS = -19, ERR_PATTERN = -20,
  ERR_PATTERN_STATES = -21, ERR_MAX_STRVARS = -22, ERR_STRVAR_MEM = -23, ERR_NEED_RC = -24,
  ERR_EVEN_POINTS = -25, ERR_TWO_POINTS = -26, ERR_NEED_OUTFILE = -27, ERR_ZERO_CASES = -28,
  ERR_ONE_WAVE = -29, ERR_FEW_CASES = -30, ERR_TWO_GROUPS = -31, ERR_FN_SYNTAX = -32,
  ERR_PERIOD_ZERO = -33, ERR_MODEL_SYNTAX = -34, ERR_MAX_YTERMS = -35,
  ERR_YTERMS_RECURSIVE = -36, ERR_MAX_CMDFILES = -37, ERR_MULTI_EPISODE = -38,
  ERR_EPISODES = -39, ERR_TYPE5 = -40, ERR_CJ_TERMS = -41, ERR_VARLIST_BRACKETS = -42,
  ERR_CMDBUF_FULL = -43, ERR_VALUE_LABELS = -44
};

// The fixed message of an error code ("Undefined error." outside -44 ... -1).
const char* err_text(int code);
void err_report(int code, int n);
// How often err_report has said "Insufficient memory." (so that a caller
// does not say it twice).
extern long err_nnomem;
void err_open(int code, const char* path, int n);
void warn_report(int code, int n);
void msg_written(int kind, const char* path, int n);

// Internal inconsistency: message on standard error, program ends (status 2).
[[noreturn]] void fatal(int n);

void numprob_clear();
void numprob_report();
void prog_records(long n, int last, int written);
