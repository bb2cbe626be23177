// Graph commands: the common frame of a records command and the commands
// on graph structure (components, reachability, spanning trees, cut nodes,
// degrees, neighbour lists, graph records and generated graphs).
#pragma once
#include <cstdint>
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
// The integer field of g_int appended at p (at most 121 characters, and
// room for 160 is needed there); returns the new end.  For records built
// in memory and written at once.
char* g_intto(char* p, long long v);
// Closes the records file and prints "%d records written to: %s"; then
// cmd_reset.  0, or -1 when the file could not be written.
int g_finish(long long records);
// cmd_reset and -1.
int g_fail();
// The n x n matrix of graph g's edge values (row-major, n = GD_NP)
// truncated toward zero; a missing edge is 0 and counted in *missing when
// off the diagonal.  0, or -1 after "Error: edge value %lg does not fit an
// integer cost.".
int g_costmatrix(int g, std::int64_t* c, long long* missing);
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
int hcls();
int nncl();
int hcld();
int becl();
int gev();
int ptree();
int pltree();
int gpro();
int giset();
int gqap();
int ggcliq();
int gloc();
