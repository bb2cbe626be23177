// Descriptive statistics and tables: the commands dstat, quant, freq,
// freq1, freq2, cov, corr and atab, and the two-way table of freq2.  They
// read the data matrix and the parameter block and hold no state of their
// own; the moments and quantiles are those of stats/dstat.h.
#pragma once
#include <cstdint>

#include "core/mem.h"

int dstat();
int quant();
// mode 0 freq (joint table), 1 freq1 (one table per variable), 2 freq2.
int freq(int mode);
// mode 0 cov, 1 corr.
int cov(int mode);
int atab();

// The cross table of the n pair categories of X and Y (tuple t holds the X
// key at 2t - 1 and the Y key at 2t, order[1 ... n] ascending), their
// counts and, with wvar >= 0, their weight sums; with measures the
// association measures.  0, or -1 after a message (the table may already
// stand).
int freq_twoway(int measures, int n, const int* tuples, const int* counts, const int* order,
                int wvar, const double* sums, int xvar, int yvar);

// Stats-local helpers shared by the table commands.
// The variables of the right-hand side into list, or without one every
// variable in definition order (warning -3 when an episode variable is
// among them); false when memory ran out.
bool st_varlist(BookedVec<std::int16_t>& list);
// n blanks through msg_print (nothing for n <= 0).
void st_blanks(int n);
// After writing to the df= file: 0, or -1 after "Error: can't write to: %s"
// when a write failed.
int st_dfcheck();
// The same, then "%d records written to: %s" with n and the file's name.
int st_dfrecords(long n);
