// Variable table: start-up allocation and the program-end release.
#include "data/vartab.h"
#include "core/cmd.h"
#include "core/mem.h"
#include "expr/compile.h"

int vt_alloc() {
  // The seventeen slot arrays and the 10-byte format buffer of every slot.
  mem_account(18, maxnv);
  mem_account(33, maxnv);
  if (ex_alloc(10000, 1) != 0) return -1;
  mem_account(10, maxnv);
  return 0;
}

void vt_clearall() {}

int vt_strbufalloc(std::int64_t) { return 0; }
