// Matrix table: start-up allocation and the matrix command interpreter.
#include "matrix/mxtab.h"
#include "core/cmd.h"
#include "core/mem.h"
#include "core/msg.h"

int mx_tabinit() {
  // The eight slot arrays and the name and definition buffers.
  mem_account(32, maxmat);
  mem_account(66, maxmat);
  return 0;
}

void mx_tabfree() {}

int mx_dispatch() { return 1; }

// The table holds no matrices yet.
int mx_find(const char* name, int report) {
  if (report) msg_print("%s not defined.\n", name);
  return -1;
}
int mx_islocal(const char*) { return 0; }
int mx_rows(int) { return 0; }
int mx_cols(int) { return 0; }
const char* mx_name(int) { return ""; }
const double* mx_data(int) { return nullptr; }
// Without the matrix table no name can be given to a new matrix.
int mx_checkname(const char*, int) { return -1; }
