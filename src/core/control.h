// Loops and conditionals: the control-flow layer that sees every command
// before the keyword table does.
// Owns the loop stack (replev, the innermost open loop level, -1 for none,
// with the recorded commands of every level), the pending break and the if
// stack.  The macro table is in core/macro.h, included here because the
// executor reaches macros through this layer.
#pragma once
#include "core/macro.h"

constexpr int REP_MAXLEV = 100;   // loop levels 0 ... 99
constexpr int REP_MAXCMD = 1000;  // recorded commands per level
constexpr int IF_MAXLEV = 100;    // if levels 0 ... 99

extern int replev;    // innermost open loop level, -1 when no loop is open
extern int brk_flag;  // above 0 while a break is pending
extern int iflev;     // innermost open if level, -1 when none

// The commands repeat (kind 1) and while( (kind 0); level = replev + 1.
int repeat(int kind, int replev);
// The commands endrepeat (kind 1) and endwhile (kind 0).
int endrepeat(int kind, int replev);
// opt 1 opens level (= replev + 1) with a new recording table; opt 0
// releases it.  A level that breaks the nesting ends the program.
int rep_alloc(int opt, int level, int kind);
// Records a command inside an open loop: 0 go on, 1 the command lies in a
// loop body whose condition was false, -1 recording failed.
int rep_record(const char* cmd);
// Traces a command that is recorded but not executed.
void rep_notexec(const char* cmd);
// Drops every open loop level, innermost first.
void rep_dropall();
// Evaluates the while condition of level: 0 with its absolute value, or -1.
int rep_evalcond(int level, double* value);
// if(, else, endif and commands in a false branch; 1 when the command is
// none of these (it goes on to the keyword table).
int if_cmd(const char* cmd);
// Closes every if level above level (the levels a command file opened
// and left open when it ends or is abandoned).
void if_closeto(int level);
// break and commands skipped after it; 1 when the command goes on.
int break_cmd(const char* cmd);
// Removes cmd, just recorded as the last command, from every level that
// is recording (a macro call is replayed through its body's commands).
void rep_unrecord(const char* cmd);

// Recorded commands of an open level (tests).
int rep_ncmd(int level);
const char* rep_cmd(int level, int i);
