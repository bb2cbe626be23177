// Data matrix: the column store of the cases and its accessors.
// Owns the DataMatrix values; every read and write of a cell goes through
// dm_getval/dm_setval/dm_getstr/dm_setstr, which map a case index through the
// active case selection (tsel=) or replicate selection (repsel) and convert
// by the column's StorageType.  The columns themselves belong to their
// variables (vt_col) and are sized by vt_colbytes, made by vt_colalloc.
#pragma once
#include "data/dmcmd.h"
#include "data/vartab.h"
#include <cmath>
#include <cstdint>
#include <cstring>

extern int dm_exists;  // 1 when a data matrix exists
extern int dm_nrows;   // rows allocated in every column
extern int dm_ncases;  // cases stored
extern int dm_noc;     // cases visible to commands

// Masks of the cases of one byte of a bit column, most significant first.
extern const unsigned char bit_mask[8];

// The stored row of case cs.
inline int dm_row(int cs) {
  if (tsel_on) return tsel_map[cs];
  if (repsel_on) return repsel_map[cs];
  return cs;
}

// A double truncated toward zero to a 32-bit integer; a value outside the
// 32-bit range, or NaN, gives -2147483648.
inline std::int32_t dm_toint32(double x) {
  if (!(x > -2147483649.0 && x < 2147483648.0)) return INT32_MIN;
  return static_cast<std::int32_t>(x);
}
// The same kept to its low 8 or 16 bits (two's complement).
inline std::int8_t dm_toint8(double x) {
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(static_cast<std::uint32_t>(dm_toint32(x)) & 0xffu));
}
inline std::int16_t dm_toint16(double x) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(dm_toint32(x)) & 0xffffu));
}
// A double rounded to the nearest float; beyond the float range it becomes
// an infinity of its sign (the largest float up to half a unit beyond it),
// NaN stays NaN.
inline float dm_tofloat(double x) {
  constexpr double fmax = 3.4028234663852886e38, fhalf = 3.4028235677973366e38;
  if (x > fmax) return x < fhalf ? 3.4028234663852886e38f : HUGE_VALF;
  if (x < -fmax) return x > -fhalf ? -3.4028234663852886e38f : -HUGE_VALF;
  return static_cast<float>(x);
}

inline double dm_getval(int var, int cs) {
  int kind = vt_kind[var];
  if (kind == VK_STRING) return 0.0;
  const unsigned char* col = vt_col[var];
  if (kind == VK_CONST) {
    double d;
    std::memcpy(&d, col, sizeof d);
    return d;
  }
  std::int64_t r = dm_row(cs);
  switch (vt_stype[var]) {
    case 4: {
      float f;
      std::memcpy(&f, col + 4 * r, sizeof f);
      return f;
    }
    case 8: {
      double d;
      std::memcpy(&d, col + 8 * r, sizeof d);
      return d;
    }
    case 5: {
      std::int32_t i;
      std::memcpy(&i, col + 4 * r, sizeof i);
      return i;
    }
    case 2: {
      std::int16_t i;
      std::memcpy(&i, col + 2 * r, sizeof i);
      return i;
    }
    case 1: return static_cast<std::int8_t>(col[r]);
    case 0: return (col[r >> 3] & bit_mask[r & 7]) ? 1.0 : 0.0;
    default: return 0.0;
  }
}

// Stores value into row r of a numeric column of storage type stype.
inline void dm_store(unsigned char* col, int stype, std::int64_t r, double value) {
  switch (stype) {
    case 4: {
      float f = dm_tofloat(value);
      std::memcpy(col + 4 * r, &f, sizeof f);
      return;
    }
    case 8: std::memcpy(col + 8 * r, &value, sizeof value); return;
    case 5: {
      std::int32_t i = dm_toint32(value);
      std::memcpy(col + 4 * r, &i, sizeof i);
      return;
    }
    case 2: {
      std::int16_t i = dm_toint16(value);
      std::memcpy(col + 2 * r, &i, sizeof i);
      return;
    }
    case 1: col[r] = static_cast<unsigned char>(dm_toint8(value)); return;
    case 0:
      if (dm_toint32(value) != 0)
        col[r >> 3] |= bit_mask[r & 7];
      else
        col[r >> 3] &= static_cast<unsigned char>(~bit_mask[r & 7]);
      return;
    default: return;
  }
}

inline void dm_setval(double value, int var, int cs) {
  int kind = vt_kind[var];
  if (kind == VK_STRING) return;
  unsigned char* col = vt_col[var];
  if (kind == VK_CONST) {
    std::memcpy(col, &value, sizeof value);
    return;
  }
  dm_store(col, vt_stype[var], dm_row(cs), value);
}

// Copies the string cell into buf (which holds its width + 1 characters)
// and terminates it.
void dm_getstr(char* buf, int var, int cs);
// Fills the string cell from src (at most len characters, blank padded);
// blank 1 makes the cell all blanks.
void dm_setstr(const char* src, int len, int var, int cs, int blank);
// Blanks the input field of a str( variable inside a record, never past
// reclen.
void dm_blankfield(char* rec, int reclen, int var);
// Bytes of the data column of var for rows rows (-1 when it cannot be
// represented).
std::int64_t vt_colbytes(int var, std::int64_t rows);
// flag 1: allocates the column of every variable from slot first to the end
// of the chain (dm_nrows rows, booked, slot state 2); on a failure frees
// what this call allocated and returns -1.  flag 0: frees those columns.
int vt_colalloc(int first, int flag);
// Frees the column of one variable (slot state 2 to 1).
void vt_colfree(int var);
// Gives the column of every variable from slot first to the end of the
// chain rows rows instead of dm_nrows (new cells 0, string cells blank),
// books the difference and sets dm_nrows; -1 with nothing changed when
// the memory cannot be had.
int vt_colresize(int first, int rows);
