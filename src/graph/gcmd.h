// Graph commands: the common frame of a records command and the commands
// on graph structure (components, reachability, spanning trees, cut nodes,
// degrees, neighbour lists, graph records and generated graphs).
#pragma once
#include <cstdio>

// The frame of a graph command up to its computation: echo, title line
// (title followed by the memory line), parameters with the output file,
// graph selection (multi: multigraph allowed), requirements, the default
// fmt= of width 10 and precision 4.  0, or -1 after its message (the
// command then ends with cmd_reset and -1).
int g_frame(const char* title, int keylen, int multi, int edgelist, int direction, int values);
// Record fields: an integer in the nfmt= format, a value in the fmt=
// format, the end of the record.
void g_int(std::FILE* fp, long long v);
void g_val(std::FILE* fp, double v);
inline void g_end(std::FILE* fp) { std::fputc('\n', fp); }
// Closes the records file and prints "%d records written to: %s"; then
// cmd_reset.  0, or -1 when the file could not be written.
int g_finish(long long records);
// cmd_reset and -1.
int g_fail();
// The running counter of long loops on the error stream ("Component: ...").
void g_counter(const char* what, int k, bool on);

int gcon();
int gdcon();
int gst();
int gmst();
int gcut();
int gni();
int gdln();
int gdp();
int gcd();
int gtcl();
int gsp();
int gep();
int gsort();
int gdcyc();
int gflow();
int gfc();
int gnst();
int gcyc();
int gio();
int gfcf();
int gbcf();
int gcliq();
int gap();
int gcni();
int gcset();
