// Matrix table: start-up allocation and the matrix command interpreter.
#include "matrix/mxtab.h"
#include "core/cmd.h"
#include "core/mem.h"

int mx_tabinit() {
  // The eight slot arrays and the name and definition buffers.
  mem_account(32, maxmat);
  mem_account(66, maxmat);
  return 0;
}

void mx_tabfree() {}

int mx_dispatch() { return 1; }
