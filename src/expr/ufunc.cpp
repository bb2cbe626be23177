// User-defined functions: name look-up of the current function.  Until the
// fn= layer defines a function there are no intermediates and no arguments.
#include "expr/ufunc.h"
#include "core/msg.h"
#include <cstring>

int uf_ninterm = 0;
int uf_nargs = 0;
const char** uf_intname = nullptr;
const char** uf_argname = nullptr;
double* uf_intval = nullptr;
double* uf_x = nullptr;
int* uf_argrank = nullptr;

static int uf_findin(const char** names, int n, const char* p, int len) {
  for (int j = 0; j < n; j++) {
    const char* s = names[j];
    if (static_cast<int>(std::strlen(s)) == len && std::strncmp(s, p, len) == 0) return j;
  }
  return -1;
}

int uf_findinterm(const char* p, int len) { return uf_findin(uf_intname, uf_ninterm, p, len); }
int uf_findarg(const char* p, int len) { return uf_findin(uf_argname, uf_nargs, p, len); }

int uf_defined = 0;

// User-defined functions cannot be compiled yet: a definition is a syntax
// error, and freeing has nothing to free.
int uf_define(const char* text, int flag, int* out_ntype5, int) {
  uf_defined = 0;
  if (out_ntype5) *out_ntype5 = 0;
  if (flag == 0) return 0;
  (void)text;
  err_report(ERR_FN_SYNTAX, 1);
  return -1;
}
