// Matrix table: start-up allocation and the matrix command interpreter.
#include "matrix/mxtab.h"
#include "core/cmd.h"
#include "core/mem.h"
#include "core/msg.h"

// The macro layer defines the current macro level; until it is linked in,
// this default keeps every matrix global.
__attribute__((weak)) int mac_level = 0;

int mx_oprows[MX_NOP], mx_opcols[MX_NOP], mx_opiv[MX_NOP];
double* mx_opdata[MX_NOP];
double* mx_ophi[MX_NOP];
char mx_optext[61];
char mx_fmt[64] = "%12.4f ";
int mx_fmtw = 12, mx_fmtp = 4;

int mx_tabinit() {
  mem_account(32, maxmat);
  mem_account(66, maxmat);
  return 0;
}
void mx_tabfree() {}
int mx_dispatch() { return 1; }
int local(const char*) { return 0; }
int mx_find(const char* name, int report) {
  if (report) msg_print("%s not defined.\n", name);
  return -1;
}
int mx_islocal(const char*) { return 0; }
int mx_rows(int) { return 0; }
int mx_cols(int) { return 0; }
const char* mx_name(int) { return ""; }
int mx_owner(int) { return 0; }
double* mx_data(int) { return nullptr; }
int mx_inuse(int) { return 0; }
int mx_checkname(const char*, int) { return -1; }
const char* mx_parsename(const char*, char*, int) { return nullptr; }
int mx_reserve(const char*, int, int) { return -1; }
int mat_alloc(int, int) { return -1; }
int mx_create(const char*, int, int) { return -1; }
void mx_setdef(int, const char*) {}
const char* mx_getdef(int) { return ""; }
void mx_freelocal() {}
void mx_errcmd() {}
void mx_error(int) {}
const char* mx_args(const char*, int, int, int*, int*, int*) { return nullptr; }
int mxalloc(int, int, int) { return -1; }
int mx1alloc(int, int, int) { return -1; }
void mx_argsfree() {}
double mx_elem(int, int, int) { return 0; }
void mx_copy(double* dst, const double* src, std::int64_t n) {
  for (std::int64_t i = 1; i <= n; ++i) dst[i] = src[i];
}
const char* mx_comma(const char*) { return nullptr; }
const char* mx_rparen(const char*, int) { return nullptr; }
const char* mx_result(const char*, int, int, int* slot, const char*, int) {
  *slot = -1;
  return nullptr;
}
