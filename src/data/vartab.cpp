// Variable table: start-up allocation and the program-end release.
#include "data/vartab.h"
#include "core/cmd.h"
#include "core/mem.h"
#include "expr/compile.h"
#include "core/msg.h"
#include <cctype>
#include <cstring>

double* vt_curval = nullptr;
const char* vt_defname = nullptr;
int vt_defidx = -1;
char* vt_strbuf = nullptr;
int vt_strbuflen = 0;

char** vt_def = nullptr;
char** vt_name = nullptr;
char** vt_label = nullptr;
unsigned char** vt_col = nullptr;
std::int32_t* vt_recoff = nullptr;
std::int8_t* vt_state = nullptr;
std::int8_t* vt_kind = nullptr;
std::int8_t* vt_isarc = nullptr;
std::int32_t* vt_stype = nullptr;
std::int32_t* vt_pwidth = nullptr;
std::int32_t* vt_pdec = nullptr;
char (*vt_pfmt)[VT_PFMTSIZE] = nullptr;
std::int32_t* vt_next = nullptr;
std::int32_t* vt_ncode = nullptr;
int** vt_code = nullptr;
double** vt_const = nullptr;
int** vt_cidx = nullptr;
int vt_nvar = 0;
int vt_head = -1;
int vt_tail = -1;
int vt_namew = 8;
int vt_labelw = 0;
int nv_narc = 0;
std::int64_t vt_strbufsize = 0;
int vl_bufsize = 0;

int vt_lookup(const char*, int) { return -1; }
int vt_namechar(int c) { return (std::isalnum(c) || c == '$' || c == '@' || c == '_') ? c : '_'; }
int vt_maxnamelen(int, const std::int16_t*) { return 0; }
int vt_maxnamelen(int, const int*) { return 0; }
int vt_freeslot() { return -1; }
int vt_define(const char*, int) { return -1; }
int vt_ifrewrite(const char* text, char* out) { std::strcpy(out, text); return static_cast<int>(std::strlen(out)); }
void vt_unlink(int) {}
void vt_freestr(int) {}
void vt_delete(int) {}
void vt_deletefrom(int) {}
void vt_list(int) {}
void vt_prname(int) {}
void vt_prlabel(int) {}
void vt_prnamehdr() {}
void vt_prlabelhdr() {}
const char* vl_scan(const char* text, int* count, int, std::int16_t*, int* ngroup) { *count = -1; *ngroup = 0; return text; }

// The table is not built yet: no variable exists.
int vt_first() { return -1; }
int vt_nextvar(int) { return -1; }
const char* vt_getname(int) { return ""; }
int vt_getkind(int) { return 0; }
int vt_getstype(int) { return 4; }
int vt_count() { return 0; }

int vt_alloc() {
  // The seventeen slot arrays and the 10-byte format buffer of every slot.
  mem_account(18, maxnv);
  mem_account(33, maxnv);
  if (ex_alloc(10000, 1) != 0) return -1;
  mem_account(10, maxnv);
  return 0;
}

void vt_clearall() {}

static int vt_findstop(const char* text, char* name, const char* stops) {
  int n = 0;
  while (text[n] && n < 16 && !std::strchr(stops, text[n])) {
    name[n] = text[n];
    n++;
  }
  name[n] = '\0';
  // No variables are defined yet.
  return -1;
}

int vt_find(const char* text, char* name) { return vt_findstop(text, name, "(,<=[{"); }

int vt_findref(const char* text, char* name) { return vt_findstop(text, name, "(),:<=[]"); }

int vt_namestart(int c) { return (c >= 'A' && c <= 'Z') || c == '$' || c == '@' || c == '_'; }

int vt_namelen(const char* text) {
  if (!vt_namestart(static_cast<unsigned char>(text[0]))) return 0;
  int n = 0;
  while (std::isalnum(static_cast<unsigned char>(text[n])) || text[n] == '$' || text[n] == '@' ||
         text[n] == '_')
    n++;
  return n;
}

int vt_strbufalloc(std::int64_t) { return 0; }

// Variable lists: no variables or namelists exist yet, so every list names
// something undefined.
std::int16_t* vl_buf = nullptr;

const char* vl_parse(const char* text, int* count, int msg, int* ngroup) {
  *count = -1;
  *ngroup = 0;
  if (msg) msg_print("Syntax error or undefined variables.\n");
  return text;
}

int vl_alloc(int) { return 0; }
int vl_namewidth(int, const std::int16_t*) { return 0; }
int vt_varkind(int) { return 0; }
const char* vt_varname(int) { return ""; }
