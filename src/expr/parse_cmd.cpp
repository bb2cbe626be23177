// The command parse=.
#include "expr/parse_cmd.h"
#include "core/cmd.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/shared.h"
#include "expr/compile.h"
#include "expr/parse.h"
#include <cstring>

int parse() {
  if (cmd_echo(1) != 0) {
    cmd_reset();
    return -1;
  }
  const char* rhs = cmdbuf + std::strlen("parse");
  if (rhs[0] != '=' || rhs[1] == '\0') {
    err_report(ERR_SYNTAX, 1);
    cmd_reset();
    return -1;
  }
  // The expression is compiled here rather than by the parameter parser:
  // parse= allows matrices, namelists, vectors and intervals.
  const char* text = rhs + 1;

  // Matrices, namelists and vectors may appear, and intervals.
  ex_mxmode = 1;
  int rc = ex_compile(text, 1);
  if (rc < 0 || ex_ncode == 0) {
    msg_print("Syntax error (%d).\n", rc);
    if (rc < 0) ex_cerror(rc);
  } else {
    ex_list(ex_ncode, ex_code, ex_value, ex_index);
    msg_print("Dimension: %d x %d\n", ex_nrows, ex_ncols);
  }
  ex_mxmode = 0;
  // A failing compilation is reported, not counted as a failed command.
  cmd_reset();
  return 0;
}
