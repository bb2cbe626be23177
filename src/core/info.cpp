// Information commands.  They take no parameters, do not echo themselves
// and leave nothing for the end-of-command reset.
#include "core/info.h"
#include "core/cmd.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/scan.h"
#include <cstring>

int mem() {
  msg_print("Currently requested memory: %lld (%lld) bytes.\n", static_cast<long long>(mem_current),
            static_cast<long long>(mem_peak));
  return 0;
}

int time_cmd() {
  msg_print("Current time: ");
  prt_datetime(stdout);
  return 0;
}

int print() {
  const char* open = cmdbuf + std::strlen("print");
  // An opener without its closer is an error too, though the text may end
  // in ")" (print(a(b) must not print "a(b").
  int closed = 0;
  const char* end = skip_group_closed(open, &closed);
  if (!closed || end[-1] != ')') {
    err_report(ERR_SYNTAX, 1);
    return -1;
  }
  msg_print("%.*s\n", static_cast<int>(end - 1 - (open + 1)), open + 1);
  return 0;
}
