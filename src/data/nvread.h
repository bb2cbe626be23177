// Data-file reader of nvar(: the field scanners of free format, the number
// scanner with its missing-value codes, and the record reader that turns
// text lines (or fixed-length blocks) of one or more data files into the
// column values c1, c2, ... of the current record.
// Owns the DataFile state: the list of data files, the open file with its
// read buffer, the record buffer and its copy, the fixed-column table, the
// needed-column flags and the missing-value counters.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int NV_MAXFILES = 100;

// Field status of nv_number.
enum NvFieldStatus { NF_NUMBER = 0, NF_BLANK = 1, NF_STAR = 2, NF_POINT = 3, NF_GENERAL = 4 };

// Reader settings, reset by nv_readreset().
extern int nv_isc;          // the one separator character (0: default separators)
extern int nv_dreclen;      // fixed record length in bytes (0: text lines)
extern int nv_nmrec;        // physical records per logical record
extern double nv_mstar, nv_mpnt, nv_mgen;  // substitutes (nv_mblnk in nvar.h)
extern int nv_mgenset;      // mgen= given: general fields are accepted
extern int nv_nfiles;       // data files given
extern char nv_dfile[NV_MAXFILES][121];
extern int nv_ffmtset;      // fixed columns given
extern int* nv_fstart;      // start character of column k (1-based, 0: none)
extern int* nv_fend;        // end character of column k
extern unsigned char* nv_need;  // column k is referred to
extern std::int64_t nv_nblank, nv_nstar, nv_npoint, nv_ngen;  // missing fields read
extern std::int64_t nv_physrec;   // physical records of the current file
extern std::int64_t nv_phystotal; // physical records of all files
extern char* nv_rec;        // the current logical record (NUL-terminated)
extern std::int64_t nv_reclen;
extern char* nv_reccopy;    // copy taken before str( fields are blanked

void nv_readreset();

// Separator test and the two free-format field scanners.
int nv_issep(int c);
const char* nv_skipsep(const char* p);
const char* nv_skipfield(const char* p);
// Reads one field (width 0: up to a separator or the end); the value for a
// number, else the substitute of the status; *status is an NvFieldStatus.
double nv_number(const char* text, int width, int* status);
// Counts a field status; -1 for a general field without mgen=.
int nv_misscount(int status);
// The missing-value report of the data files.
void nv_missreport();

// flag 1: allocates the column table (ncol + 1 entries: needed flags, the
// column values and, with ffmt=, starts and ends); flag 0 frees it.  0 or -1.
int nv_coltab(int ncol, int flag);
// flag 1: allocates the record buffers (copy 1: with a copy) and resets the
// file position; flag 0 closes an open data file and frees them.  0 or -1.
int nv_recbufs(int flag, int copy);
// The next record into nv_colval: 1 a record, 0 all files read, -1 error.
// copy: take nv_reccopy and blank the str( fields of the new variables from
// slot first on (free format).
int nv_getrec(int copy, int first);
// 1 when a further logical record exists in the data files (it is read and
// dropped, its fields not scanned; nothing is printed), else 0.
int nv_hasmore();
