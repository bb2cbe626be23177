// The graph access layer: node numbers and indices, edge values for every
// storage option and graph type, degrees, node and edge lists of the if=
// file, the graph selection, the requirement checks and the progress line.
#include "core/infile.h"
#include "core/msg.h"
#include "core/params.h"
#include "data/datamatrix.h"
#include "graph/gdata.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Reads the next whole line of the if= file into s (*line its number):
// 1, 0 at the end of the file, -1 after the message of a read error or of
// a line that is too long.
int read_line(std::string& s, std::int64_t* line) {
  // The counter advances only on a successful read, so a line that is too long is reported as
  // *line + 1, the number it would have had.
  int r = file_getline(par.if_fp, s);
  if (r == 1) ++*line;
  if (r == -1) msg_print("Error: read error in file %s.\n", par.if_name);
  if (r == -2) file_toolong(*line + 1, par.if_name);
  return r < 0 ? -1 : r;
}

// An integer at *p after leading blanks: 1 read (into *out, *p behind it),
// 0 no integer, -1 an integer too large for the node numbers.
int read_int(const char** p, long long* out) {
  const char* q = *p;
  while (*q == ' ' || *q == '\t') q++;
  const char* s = q;
  if (*q == '+' || *q == '-') q++;
  if (*q < '0' || *q > '9') return 0;
  long long v = 0;
  bool big = false;
  while (*q >= '0' && *q <= '9') {
    // Growth stops once v reaches 10^10, so v stays below 10^11 and cannot overflow 64 bits, while
    // the loop still consumes the remaining digits.
    if (v < 10000000000LL) v = v * 10 + (*q - '0');
    else big = true;
    q++;
  }
  if (*s == '-') v = -v;
  *p = q;
  // *p has already moved behind the number here, but *out keeps its old value when -1 is returned.
  if (big || v > INT32_MAX || v < INT32_MIN) return -1;
  *out = v;
  return 1;
}

}  // namespace

// Types 1 and 2 look the number up by binary search, which relies on GD_ND being in ascending
// order; the other types number their nodes 1 to GD_NP. A number that names no node gives -1.
int gdd_index(std::int64_t number) {
  if (GD_TYP == 1 || GD_TYP == 2) {
    auto b = GD_ND.begin(), e = GD_ND.end();
    auto it = std::lower_bound(b, e, number, [](int a, std::int64_t x) { return a < x; });
    if (it == e || *it != number) return -1;
    return static_cast<int>(it - b);
  }
  if (number >= 1 && number <= GD_NP) return static_cast<int>(number - 1);
  return -1;
}

// The inverse of gdd_index. The index is not checked, so callers must pass one from 0 to GD_NP -
// 1.
int gdd_nodeid(int index) {
  if (GD_TYP == 1 || GD_TYP == 2) return GD_ND[static_cast<std::size_t>(index)];
  return index + 1;
}

namespace {

// Combines the values l of (i,j) and h of (j,i) by the graph type.
inline double combine(double l, double h, bool loop) {
  // A negative value means that no edge exists, so 0 is a valid edge value. With l = 3 and h = 5,
  // type 2 gives 3, 5 or 8 for minimum, maximum and sum; a loop returns l alone, so its value is
  // not added to itself.
  bool hl = l >= 0, hh = h >= 0;
  switch (GD_GT) {
    case 1: return (hl || hh) ? 1 : -1;
    case 2:
      if (!hl) return hh ? h : -1;
      if (!hh || loop) return l;
      return GD_GTT == 1 ? std::min(l, h) : GD_GTT == 2 ? std::max(l, h) : l + h;
    case 3: return hl ? 1 : -1;
    default: return hl ? l : -1;
  }
}

}  // namespace

// The entries b to e - 1 must be a non-empty run of node i with one and the same neighbour. The
// first non-negative value found in each direction counts, and the scan ends as soon as the
// directions needed are settled.
double gdd_runvalue(int i, std::int64_t b, std::int64_t e, int g) {
  double l = -1, h = -1;
  bool und = GD_GT <= 2;
  bool loop = GD_FP[static_cast<std::size_t>(b)] == i;
  for (std::int64_t p = b; p < e && (l < 0 || (und && !loop && h < 0)); p++) {
    std::size_t q = static_cast<std::size_t>(p);
    if (l < 0 && GD_FPE[q] >= 0) {
      double v = gdd_value(GD_FPE[q], g);
      if (v >= 0) l = v;
    }
    if (und && !loop && h < 0 && GD_FPR[q] >= 0) {
      double v = gdd_value(GD_FPR[q], g);
      if (v >= 0) h = v;
    }
  }
  if (loop) h = l;
  return combine(l, h, loop);
}

// Tests a single entry for existence without combining values. The reverse direction counts only
// in undirected graphs.
bool gdd_entry_isedge(std::int64_t b, int g) {
  std::size_t q = static_cast<std::size_t>(b);
  if (GD_FPE[q] >= 0 && gdd_value(GD_FPE[q], g) >= 0) return true;
  return GD_GT <= 2 && GD_FPR[q] >= 0 && gdd_value(GD_FPR[q], g) >= 0;
}

double gdd_edge(int i, int j, int g) {
  if (GD_TYP == 0 || i < 0 || j < 0 || i >= GD_NP || j >= GD_NP || g < 1 || g > GD_NG) return -1;
  const bool und = GD_GT <= 2;
  // The 64-bit copies keep the index products from overflowing an int: with 50000 nodes, I * n + J
  // can pass 2.4 billion.
  const std::int64_t n = GD_NP, I = i, J = j;
  double l = -1, h = -1;
  switch (GD_TYP) {
    case 1: {
      std::size_t ii = static_cast<std::size_t>(i);
      const int* b = GD_FP.data() + GD_FPO[ii];
      const int* e = b + GD_FPN[ii];
      // The neighbours of a node are sorted, so lower_bound lands on the first entry of the run
      // for j, which is where gdd_runvalue has to start.
      const int* it = std::lower_bound(b, e, j);
      if (it == e || *it != j) return -1;
      std::int64_t p = it - GD_FP.data();
      return gdd_runvalue(i, p, gdd_runend(i, p), g);
    }
    case 2: {
      // GD_APtr holds the value index plus one, and 0 marks a pair without an entry.
      int p = GD_APtr[static_cast<std::size_t>(I * n + J)];
      if (p > 0) l = gdd_value(p - 1, g);
      if (und) {
        if (i == j) {
          h = l;
        } else {
          int q = GD_APtr[static_cast<std::size_t>(J * n + I)];
          if (q > 0) h = gdd_value(q - 1, g);
        }
      }
      break;
    }
    case 3:
      if (i == j) return -1;
      // Lower triangle by rows without the diagonal: (3,1) is at 3 * 2 / 2 + 1 = 4. Both
      // directions share one cell.
      l = h = gdd_value(static_cast<int>(j < i ? I * (I - 1) / 2 + J : J * (J - 1) / 2 + I), g);
      break;
    case 4: {
      if (i == j) return -1;
      std::int64_t r = std::min(I, J), s = std::max(I, J);
      // Upper triangle by rows without the diagonal: with n = 4, (1,3) is at 4 - 1 + 3 - 1 - 1 =
      // 4.
      l = h = gdd_value(static_cast<int>(r * n - r * (r + 1) / 2 + s - r - 1), g);
      break;
    }
    case 5: {
      std::int64_t r = std::max(I, J), s = std::min(I, J);
      // Lower triangle with the diagonal: (2,1) is at 2 * 3 / 2 + 1 = 4.
      l = h = gdd_value(static_cast<int>(r * (r + 1) / 2 + s), g);
      break;
    }
    case 6: {
      std::int64_t r = std::min(I, J), s = std::max(I, J);
      // Upper triangle with the diagonal: with n = 4, (1,3) is at 4 - 0 + 3 - 1 = 6.
      l = h = gdd_value(static_cast<int>(r * n - r * (r - 1) / 2 + s - r), g);
      break;
    }
    default:
      l = gdd_value(static_cast<int>(I * n + J), g);
      if (und) h = gdd_value(static_cast<int>(J * n + I), g);
      break;
  }
  return combine(l, h, i == j);
}

// Counts distinct neighbours, not parallel entries, and leaves loops out. Invalid arguments give
// 0.
int gdd_outdeg(int i, int g) {
  if (GD_TYP == 0 || i < 0 || i >= GD_NP || g < 1 || g > GD_NG) return 0;
  int cnt = 0;
  if (GD_TYP == 1) {
    std::size_t ii = static_cast<std::size_t>(i);
    std::int64_t p = GD_FPO[ii], e = p + GD_FPN[ii];
    while (p < e) {
      std::int64_t r = gdd_runend(i, p);
      if (GD_FP[static_cast<std::size_t>(p)] != i) {
        // One valid entry is enough to count the neighbour, hence the break; p then jumps to the
        // end of the run.
        for (std::int64_t q = p; q < r; q++)
          if (gdd_entry_isedge(q, g)) {
            cnt++;
            break;
          }
      }
      p = r;
    }
    return cnt;
  }
  for (int j = 0; j < GD_NP; j++)
    if (j != i && gdd_edge(i, j, g) >= 0) cnt++;
  return cnt;
}

int gdd_indeg(int i, int g) {
  // Without directions both degrees are equal; gdd_outdeg does the argument checks for this case.
  if (GD_GT <= 2) return gdd_outdeg(i, g);
  if (GD_TYP == 0 || i < 0 || i >= GD_NP || g < 1 || g > GD_NG) return 0;
  int cnt = 0;
  if (GD_TYP == 1) {
    std::size_t ii = static_cast<std::size_t>(i);
    std::int64_t p = GD_BPO[ii], e = p + GD_BPN[ii];
    while (p < e) {
      int j = GD_BP[static_cast<std::size_t>(p)];
      bool edge = false;
      // The loop must go on to the end of the run even after an edge is found, because it also
      // advances p to the next source node.
      for (; p < e && GD_BP[static_cast<std::size_t>(p)] == j; p++)
        if (!edge && GD_BPE[static_cast<std::size_t>(p)] >= 0 &&
            gdd_value(GD_BPE[static_cast<std::size_t>(p)], g) >= 0)
          edge = true;
      if (edge && j != i) cnt++;
    }
    return cnt;
  }
  for (int j = 0; j < GD_NP; j++)
    if (j != i && gdd_edge(j, i, g) >= 0) cnt++;
  return cnt;
}

int gdd_hasloop(int i, int g) { return gdd_edge(i, i, g) >= 0 ? 1 : 0; }

int gdd_usesvar(int slot) {
  if (GD_TYP == 0 || GD_PERM) return 0;
  if (slot == GD_V1 || slot == GD_V2) return 1;
  for (int g = 0; g < GD_NG; g++)
    if (GD_EV[static_cast<std::size_t>(g)] == slot) return 1;
  return 0;
}

namespace {

// Node index of a number read from a list file, or -1 when it names no node.
int list_index(long long a) {
  if (a < 1) return -1;
  if (GD_TYP == 1 || GD_TYP == 2) return a > GD_NDMAX ? -1 : gdd_index(a);
  return a > GD_NP ? -1 : static_cast<int>(a - 1);
}

}  // namespace

// With n >= 1, list receives up to n indices in file order, duplicates included. Otherwise list is
// an array of flags with one element per node, zeroed by the caller, and the result counts the
// distinct nodes marked.
int gdd_nodelist(int n, int* list) {
  if (!par.if_set || !par.if_fp) {
    msg_print("Error: need if parameter for list of nodes.\n");
    return -1;
  }
  std::string line;
  std::int64_t lineno = 0;
  int cnt = 0, r;
  while ((r = read_line(line, &lineno)) == 1) {
    const char* p = line.c_str();
    long long a = 0;
    // Only the first number of a line is used; lines without a usable number are skipped silently.
    if (read_int(&p, &a) != 1) continue;
    int idx = list_index(a);
    if (idx < 0) continue;
    if (n >= 1) {
      if (cnt >= n) {
        msg_print("Error: exceeded maximal number of nodes for input (%d).\n", n);
        return -1;
      }
      list[cnt++] = idx;
    } else if (list[idx] == 0) {
      list[idx] = 1;
      cnt++;
    }
  }
  return r < 0 ? -1 : cnt;
}

int gdd_edgelist(int n, int* list1, int* list2) {
  if (!par.if_set || !par.if_fp) {
    msg_print("Error: need if parameter for list of edges.\n");
    return -1;
  }
  std::string line;
  std::int64_t lineno = 0;
  int cnt = 0, r;
  while ((r = read_line(line, &lineno)) == 1) {
    const char* p = line.c_str();
    long long a = 0, b = 0;
    if (read_int(&p, &a) != 1 || a < 1 || a > GD_NDMAX) continue;
    if (read_int(&p, &b) != 1 || b < 1 || b > GD_NDMAX) continue;
    // Checked before anything is stored, so neither list is written beyond n elements.
    if (cnt >= n) {
      msg_print("Error: exceeded maximal number of edges for input (%d).\n", n);
      return -1;
    }
    int ia = list_index(a), ib = list_index(b);
    // A pair is kept only if both ends are nodes, which keeps list1 and list2 parallel.
    if (ia < 0 || ib < 0) continue;
    list1[cnt] = ia;
    list2[cnt] = ib;
    cnt++;
  }
  return r < 0 ? -1 : cnt;
}

// Completes the output line that gdd_select and gdd_select2 leave open.
void gdd_typetext() {
  switch (GD_GT) {
    case 1: msg_print("(undirected, unvalued).\n"); break;
    case 2:
      msg_print("(undirected, valued, bidirectional edges: %s\n",
                GD_GTT == 1 ? "minimum)." : GD_GTT == 2 ? "maximum)." : "sum).");
      break;
    case 3: msg_print("(directed, unvalued).\n"); break;
    default: msg_print("(directed, valued).\n"); break;
  }
}

int gdd_select(int gn, int multi) {
  if (GD_TYP == 0) {
    msg_print("Error: no graph data defined.\n");
    return -1;
  }
  if (gn > GD_NG) {
    msg_print("Error: graph number %d not defined.\n", gn);
    return -1;
  }
  // Zero or a negative number asks for the default: the multigraph (0) if the caller allows it and
  // several graphs exist, otherwise graph 1.
  if (gn <= 0) gn = (multi && GD_NG > 1) ? 0 : 1;
  par.gn = gn;
  if (gn == 0) msg_print("Using multigraph ");
  else msg_print("Using graph number %d ", gn);
  gdd_typetext();
  return 0;
}

int gdd_select2(int a, int b) {
  if (GD_TYP == 0) {
    msg_print("Error: no graph data defined.\n");
    return -1;
  }
  if (a < 0) a = 0;
  if (b < 0) b = 0;
  // With neither graph given, graphs 1 and 2 are taken, which fails below if only one is defined.
  // A single zero is kept as it is.
  if (a == 0 && b == 0) {
    a = 1;
    b = 2;
  }
  if (a > GD_NG || b > GD_NG) {
    msg_print("Error: at least one graph number not defined.\n");
    return -1;
  }
  par.gn = a;
  par.gn2 = b;
  msg_print("Using graphs %d and %d ", a, b);
  gdd_typetext();
  return 0;
}

// A code of 0 leaves that requirement unchecked, and only the first one violated is reported.
int gdd_require(int edgelist, int direction, int values) {
  const char* m = nullptr;
  if (edgelist == 1 && GD_TYP != 1) m = "Error: need a graph defined with gdd option 1 (edge list).";
  else if (direction == 1 && GD_GT > 2) m = "Error: graph must be undirected.";
  else if (direction == 2 && GD_GT <= 2) m = "Error: graph must be directed.";
  else if (values == 1 && (GD_GT == 2 || GD_GT == 4)) m = "Error: graph must be unvalued.";
  else if (values == 2 && (GD_GT == 1 || GD_GT == 3)) m = "Error: graph must be valued.";
  if (!m) return 0;
  msg_print("%s\n", m);
  return -1;
}

void gdd_progress(int a, int b) {
  // The test of b also protects the modulus below from a zero divisor.
  if (a <= 0 || silent >= 2 || GD_NP <= 500 || b <= 0) return;
  if (a % b == 0) {
    // The carriage return lets the next count overwrite this one on the same line.
    std::fprintf(stderr, "Node: %7d     %c", a, '\r');
    std::fflush(stderr);
  }
}

// Writes the newline unconditionally, so the caller has to know whether a counter was shown, as
// gcliq does.
void gdd_progend() {
  std::fputc('\n', stderr);
  std::fflush(stderr);
}
