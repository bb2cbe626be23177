// Matrix and value writers shared by the commands.
// Owns the labelled value line and the writers of matrices to files, streams
// or the screen.  Every format is a printf format for one double as the print
// format builder makes it (ending in its separator character); it is program
// text, never user text.  A stream that is stdout is written through
// msg_print, so that the silent level applies to the screen.  Matrices are
// 1-based (element 0 unused).
#pragma once
#include <cstdio>

// "%s " with the label, blanks up to column width, the value in the format
// and a newline, through msg_print.
void prt_labval(const char* label, int width, const char* format, double value);

// Writes the m x n matrix A (row by row) with the format to the file path
// (truncated, or appended to when append is set) or, when path is null or
// empty, through msg_print.  A non-empty header is written first as a line of
// its own.  mode 0: A only; mode 1: A(i,j) and B(i,j) alternating; mode 2:
// each pair as "[" a b "]" followed by a blank (modes 1 and 2 need B; without
// it only A is written).  One line per row.  0, or -1 after "Error: can't open
// output file: %s", "Error: can't append to output file: %s" or, when a
// write or the close fails, "Error: can't write output file: %s".
int mat_write(int m, int n, const double* A, int mode, const double* B, const char* format,
              const char* path, const char* header, int append);

// The m x n single-precision matrix A (element (i,j) at n(i-1) + j), each
// value as a double in the format, one line per row.
int fmat_writef(int m, int n, const float* A, const char* format, std::FILE* stream);
// m lines; line i = 0 ... m-1 holds A[stride*i + j] for j = 1 ... n.
int fmat_write(int m, int stride, int n, const double* A, std::FILE* stream, const char* format);
// m lines; line i holds row i of A (na columns) and then row i of B (nb).
int fmat_write2(const double* A, const double* B, int m, int na, int nb, std::FILE* stream,
                const char* format);
// The symmetric n x n matrix packed as its lower triangle with diagonal, row
// by row (element (i,k), k <= i, at k + i(i-1)/2): layout 1 the full matrix
// one row per line; 2 the strict lower triangle, 3 the lower triangle with
// diagonal, 4 the full matrix, each one element per line; any other layout
// the lower triangle with diagonal, one row per line.
int fsym_write(std::FILE* stream, int layout, const char* format, int n, const double* P);
// The stream writers return 0, or -1 when the stream reports a write error
// (they print nothing; the caller reports it).
