// Data matrix storage and accessors: the string cells and the columns.
#include "data/datamatrix.h"
#include "core/mem.h"
#include "core/msg.h"
#include <cstdlib>

// Holds the column storage of the data matrix: one block per variable, which moves between the
// states VS_DEFINED (no block) and VS_COLUMN (block present). vt_colbytes is the one place that
// turns a storage type and a row count into bytes, so allocating, freeing, resizing and memory
// booking agree on the size. They take the row count from dm_nrows, which must therefore match the
// blocks whenever one is freed or resized. The string accessors reach a cell through dm_row, so
// they follow the active case selection.
int dm_exists = 0;
int dm_nrows = 0;
int dm_ncases = 0;
int dm_noc = 0;
// Larger columns are refused without asking the allocator.
static constexpr std::int64_t dm_maxcolbytes = std::int64_t{1} << 40;

// Row r sits in byte r / 8 under mask r % 8: row 10 is byte 1, mask 0x20.
const unsigned char bit_mask[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

// A string column has its width stored as a negative storage type, so a numeric variable gives w
// <= 0 and an empty string. With width 5, stored row 3 is bytes 15 to 19.
void dm_getstr(char* buf, int var, int cs) {
  int w = -vt_stype[var];
  if (w <= 0 || !vt_col[var]) {
    buf[0] = '\0';
    return;
  }
  std::memcpy(buf, vt_col[var] + static_cast<std::int64_t>(w) * dm_row(cs), static_cast<std::size_t>(w));
  buf[w] = '\0';
}

// Copying ends at len, the cell width or a NUL, whichever comes first, and the rest is blanked:
// "ab" in a cell of width 4 becomes "ab" and two blanks. The cell has no terminator, so dm_getstr
// adds one.
void dm_setstr(const char* src, int len, int var, int cs, int blank) {
  int w = -vt_stype[var];
  if (w <= 0 || !vt_col[var]) return;
  char* cell = reinterpret_cast<char*>(vt_col[var] + static_cast<std::int64_t>(w) * dm_row(cs));
  int n = 0;
  if (!blank && src) {
    int lim = len < w ? len : w;
    while (n < lim && src[n]) {
      cell[n] = src[n];
      n++;
    }
  }
  if (n < w) std::memset(cell + n, ' ', static_cast<std::size_t>(w - n));
}

void dm_blankfield(char* rec, int reclen, int var) {
  int w = -vt_stype[var];
  std::int64_t a = vt_recoff[var];
  if (w <= 0 || a < 0 || a >= reclen) return;
  // The end is clipped to the record: offset 8, width 5 and reclen 10 blank only bytes 8 and 9.
  std::int64_t b = a + w;
  if (b > reclen) b = reclen;
  std::memset(rec + a, ' ', static_cast<std::size_t>(b - a));
}

std::int64_t vt_colbytes(int var, std::int64_t rows) {
  // Rows are at most an int; the products below then stay far inside 64 bits.
  if (rows < 0 || rows > INT32_MAX) return -1;
  if (vt_kind[var] == VK_CONST) return 8;
  std::int64_t t = vt_stype[var];
  switch (t) {
    // One bit per row plus a spare byte, so 0 rows still take 1 byte and 8 rows take 2.
    case 0: return rows / 8 + 1;
    case 1:
    case 2:
    case 4:
    case 8: return t * rows;
    // Type 5 is a four-byte integer, so its code is not its size.
    case 5: return 4 * rows;
    default: return t < 0 ? -t * rows : 0;
  }
}

void vt_colfree(int var) {
  if (vt_state[var] != VS_COLUMN) fatal(49);
  std::int64_t bytes = vt_colbytes(var, dm_nrows);
  std::free(vt_col[var]);
  vt_col[var] = nullptr;
  if (bytes > 0) mem_account(-bytes, 1);
  vt_state[var] = VS_DEFINED;
}

int vt_colalloc(int first, int flag) {
  if (first < 0) return 0;
  if (flag == 0) {
    for (int v = first; v >= 0; v = vt_next[v])
      if (vt_state[v] == VS_COLUMN) vt_colfree(v);
    return 0;
  }
  for (int v = first; v >= 0; v = vt_next[v]) {
    if (vt_state[v] != VS_DEFINED) fatal(48);
    std::int64_t bytes = vt_colbytes(v, dm_nrows);
    unsigned char* col = nullptr;
    if (bytes >= 0 && bytes <= dm_maxcolbytes)
      col = static_cast<unsigned char*>(mem_bigcalloc(static_cast<std::size_t>(bytes)));
    if (!col) {
      // Column v has no block yet, so the rollback stops just before it.
      for (int u = first; u != v; u = vt_next[u]) vt_colfree(u);
      return -1;
    }
    // String cells start blank.
    if (vt_kind[v] == VK_STRING && bytes > 0) std::memset(col, ' ', static_cast<std::size_t>(bytes));
    vt_col[v] = col;
    if (bytes > 0) mem_account(bytes, 1);
    vt_state[v] = VS_COLUMN;
  }
  return 0;
}

// Reallocates one column from a to b bytes; a block that cannot shrink
// stays as it is (larger than its rows, which is harmless).
static bool col_realloc(int v, std::int64_t a, std::int64_t b) {
  // A size of 0 could make realloc free the block and return null, hence at least 1 byte.
  void* col = std::realloc(vt_col[v], static_cast<std::size_t>(b > 0 ? b : 1));
  if (!col) return b < a;
  vt_col[v] = static_cast<unsigned char*>(col);
  if (b > a) mem_bigadvise(vt_col[v], static_cast<std::size_t>(b));
  if (b > a) std::memset(vt_col[v] + a, vt_kind[v] == VK_STRING ? ' ' : 0, static_cast<std::size_t>(b - a));
  return true;
}

int vt_colresize(int first, int rows) {
  auto sized = [](int v) { return vt_state[v] == VS_COLUMN && vt_kind[v] != VK_CONST; };
  int failed = -1;  // the column that could not grow
  for (int v = first; v >= 0; v = vt_next[v]) {
    if (!sized(v)) continue;
    std::int64_t a = vt_colbytes(v, dm_nrows), b = vt_colbytes(v, rows);
    if (a < 0 || b < 0 || b > dm_maxcolbytes || !col_realloc(v, a, b)) {
      failed = v;
      break;
    }
  }
  if (failed >= 0) {
    // The columns already grown go back to their old size.
    for (int v = first; v != failed; v = vt_next[v])
      if (sized(v)) col_realloc(v, vt_colbytes(v, rows), vt_colbytes(v, dm_nrows));
    return -1;
  }
  for (int v = first; v >= 0; v = vt_next[v])
    if (sized(v)) mem_account(vt_colbytes(v, rows) - vt_colbytes(v, dm_nrows), 1);
  // Set last, because the loops above derive the old column sizes from dm_nrows.
  dm_nrows = rows;
  return 0;
}
