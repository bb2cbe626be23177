// Command parameters: the parameter block and the end-of-command reset.
#include "core/params.h"
#include "core/mem.h"

void par_reset() {}

int cmd_reset() {
  par_reset();
  wk_freeall();
  return 0;
}
