// Data matrix: the column store of the cases and its accessors.
// Owns the DataMatrix; every read and write of a cell goes through
// dm_getval/dm_setval/dm_getstr/dm_setstr, which map a case index through the
// active case selection.
#pragma once

extern int dm_exists;  // 1 when a data matrix exists
extern int dm_nrows;   // rows allocated in every column
extern int dm_ncases;  // cases stored
extern int dm_noc;     // cases visible to commands

double dm_getval(int var, int cs);
void dm_setval(double value, int var, int cs);
// Copies the string cell into buf (which holds its width + 1 characters).
void dm_getstr(char* buf, int var, int cs);
void dm_setstr(const char* src, int len, int var, int cs, int blank);
