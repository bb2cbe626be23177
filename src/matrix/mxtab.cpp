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

// No matrices exist yet.
int mx_find(const char*, int) { return -1; }
// Without the matrix table no name can be given to a new matrix.
int mx_checkname(const char*, int) { return -1; }
