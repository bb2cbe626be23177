// The nvar( command: reading data files into the data matrix.
// Owns the NvarState: the input columns of the current record, the missing
// value codes and the rows written to a df= file.
#pragma once

extern double* nv_colval;  // values of the columns c1 ... c<nv_ncol> (1-based)
extern int nv_ncol;        // highest input column referred to
extern double nv_mblnk;    // value of an empty field (mblnk=)
extern int nv_dfrows;      // rows already written to the df= file
