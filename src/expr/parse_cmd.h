// The command parse=, which shows the compiled form of an expression.
#pragma once

// Handler of parse=: lists the items of the expression after "=" and its
// dimension estimate, or the compile error.  0, or -1 when there is no
// expression.
int parse();
