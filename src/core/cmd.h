// Command interpreter: start-up and shutdown, the command readers, the
// command-file stack, the executor and the keyword dispatcher.
// Owns the start-up settings, the CommandBuffer and the CommandFileStack.
#pragma once
#include <cstdio>
#include <string>

// Start-up settings (read by the other subsystems).
extern int ierr;         // errors do not abandon command files and loops
extern int interactive;  // read commands from standard input afterwards
extern int maxnv;        // slots of the VariableTable
extern int maxmat;       // entries of the MatrixTable
extern int cblen;        // length of the CommandBuffer in bytes
extern int maxstd;       // depth of the derivative stacks

// The one command buffer: the command being executed, normalised and
// NUL-terminated.
extern char* cmdbuf;

// Open command files: slot cf_depth-1 is the one being read.
constexpr int CF_MAXDEPTH = 10;
extern std::FILE* cf_stack[CF_MAXDEPTH];
extern int cf_depth;

// The program: banner, start-up words, commands, interactive mode, shutdown.
// Returns the exit status (0 normal end, 1 when any command of the run
// failed or printed an error, 2 a start-up error).
int nuq_main(int argc, char** argv);
void cmd_banner();
void cmd_endreport();

// Runs one command text; 0 on success or with ierr set, -1 after an error
// (always -1 after a failing cf= command).
int cmd_exec(const char* text);
// Reads the next command of command file slot k into the buffer: 1 complete
// command, 2 an empty command (a lone ";"), 0 end of file with nothing read,
// -1 incomplete command or full buffer, -3 a read error of the file, -4 a
// line longer than FILE_MAXLINE.
int cf_readcmd(int k);
// Normalises one typed line in place.
void cmd_cleanline(char* line);
// Reports the command in the buffer as unknown (mode 0) or failed (mode 1).
void cmd_unknown(int mode);
// Closes every open command file and drops open loops (error tail).
void cf_closeall();

// Finds the command's keyword in the command table and runs its handler.
// Returns the handler's result, or 1 when no keyword matched.
int cmd_dispatch();

// Copies text into the command buffer; refuses (message, -1) a text longer
// than cblen - 1.
int cmdbuf_set(const char* text);
