// Matrix definition, input and output commands: mdef family, mdeff(,
// mdefc(, mdefi(, mdefb(, mfree, msetv(, mpr and its variants, mnvar(.
#pragma once

// Each takes the whole command text and returns 0 or -1.
int mdef_list();
int mfree(const char* text);
int mdef(const char* text);
int mdefb(const char* text);
int mdeff(const char* text);
// mdefg=NAME, mdefg(gn=g,sc=x)=NAME: the matrix of edge values of graph g
// (x, default -1, where there is no edge).
int mdefg(const char* text);
int mdefc(const char* text);
int mdefi(const char* text);
// mnvar(expr): a new data matrix with one double variable V1, V2, ... per
// column of the matrix expression and one case per row.
int mnvar(const char* text);
int msetv(const char* text);
int mpr(const char* text);
