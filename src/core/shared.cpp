// Shared command routines.
#include "core/shared.h"
#include "core/cmd.h"
#include "core/msg.h"
#include "core/scan.h"
#include <cstring>

int cmd_echo(int mode) {
  const char* c = cmdbuf;
  if (mode == 1) msg_print("%s", c);
  // The keyword: the text up to the first "(", "=" or the end.
  const char* p = c;
  while (*p && *p != '(' && *p != '=') p++;
  if (mode != 1) msg_print("%.*s", static_cast<int>(p - c), c);
  bool ok = true;
  if (*p == '(') {
    int closed = 0;
    const char* q = skip_group_closed(p, &closed);
    if (!closed || q[-1] != ')') {
      ok = false;
    } else {
      if (mode != 1) msg_print("(...)");
      p = q;
    }
  }
  if (ok) {
    if (*p == '=' && p[1] != '\0') {
      if (mode == 0) msg_print("%s", p);
      else if (mode == 2) msg_print("=...");
    } else if (*p != '\0') {
      ok = false;
    }
  }
  msg_print("\n");
  if (!ok) {
    err_report(ERR_SYNTAX, 1);
    return -1;
  }
  return 0;
}
