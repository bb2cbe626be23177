// Macros, loops and conditionals: the control-flow layer that sees every
// command before the keyword table does.
// Owns the loop stack (replev, the innermost open loop level, -1 for none),
// the pending break and the if stack, and the macro table.
#pragma once

extern int replev;    // innermost open loop level, -1 when no loop is open
extern int brk_flag;  // above 0 while a break is pending
extern int currmac;   // slot of the macro being executed, -1 outside macros

// Records a command inside an open loop: 0 go on, 1 the command lies in a
// loop body whose condition was false, -1 recording failed.
int rep_record(const char* cmd);
// Traces a command that is recorded but not executed.
void rep_notexec(const char* cmd);
// Drops every open loop level.
void rep_dropall();
// if(, else, endif and commands in a false branch; 1 when the command is
// none of these (it goes on to the keyword table).
int if_cmd(const char* cmd);
// break and commands skipped after it; 1 when the command goes on.
int break_cmd(const char* cmd);
// Expands the command as a macro call; 1 when its keyword names no macro.
int mac_expand(char* buf);
// Deletes all macros.
int macroclear();
