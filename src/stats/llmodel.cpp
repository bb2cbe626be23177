// Loglinear model descriptions: checking, the hierarchical and the flat
// expansion, the effect-coded design matrix with its parameter names and
// the design-matrix files of loglin's model requests.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "core/infile.h"
#include "core/msg.h"
#include "stats/com.h"
#include "stats/loglin.h"

namespace {

// Deepest nesting of parentheses accepted (keeps the recursion bounded).
constexpr int kMaxDepth = 1000;

bool is_letter(char c) { return c >= 'A' && c <= 'Z'; }

// Reads a level "[n]" after a letter of dimension d, p at the "[".  Sets
// *idx to the category index of n; returns the position after "]" or null
// with *err set.
const char* read_level(const char* p, int d, int* idx, int* err) {
  const char* q = p + 1;
  const char* start = q;
  if (*q == '-') q++;
  if (*q < '0' || *q > '9') {
    *err = LL_BADLEVEL;
    return nullptr;
  }
  while (*q >= '0' && *q <= '9') q++;
  if (*q != ']') {
    *err = LL_SYNTAX;
    return nullptr;
  }
  errno = 0;
  long long v = std::strtoll(start, nullptr, 10);
  const LoglinTable& t = ll_tab;
  *idx = 0;
  if (ll_notable) {
    *idx = 1;
    return q + 1;
  }
  if (errno == 0)
    for (int k = 1; k < t.ll_ncat[d]; k++)
      if (t.ll_catval[d][k] == v) *idx = k;
  if (*idx == 0) {
    *err = LL_LEVELRANGE;
    return nullptr;
  }
  return q + 1;
}

// A letter naming a dimension of the table, or an error.
int letter_dim(char c, int* err) {
  int d = c - 'A';
  if (!ll_notable && d >= ll_tab.ll_ndim) {
    *err = LL_NODIM;
    return -1;
  }
  return d;
}

// ------------------------------------------------------------ flat expansion

// One factor of a product: dimension and level index (0 none) with its text.
struct FlatNode {
  int type = 0;  // 0 factor, 1 sum, 2 product
  std::string text;
  std::vector<FlatNode> kids;
  double n = 0, len = 0;  // products and their total length
};

// Reads a description as a sum of products.  With runs set (the check of
// a description as written) adjacent letters form one factor.
struct FlatParser {
  const char* p;
  bool runs = false;
  int err = 0;
  int depth = 0;
  bool chain(FlatNode& out, char op);
  bool factor(FlatNode& out);
};

bool FlatParser::factor(FlatNode& out) {
  if (*p == '(') {
    if (++depth > kMaxDepth) {
      err = LL_SPACE;
      return false;
    }
    p++;
    if (!chain(out, '+')) return false;
    if (*p != ')') {
      err = LL_SYNTAX;
      return false;
    }
    p++;
    depth--;
    return true;
  }
  if (!is_letter(*p)) {
    err = LL_SYNTAX;
    return false;
  }
  const char* s = p;
  do {
    int d = letter_dim(*p, &err);
    if (d < 0) return false;
    p++;
    if (*p == '[') {
      int idx;
      p = read_level(p, d, &idx, &err);
      if (!p) return false;
    }
  } while (runs && is_letter(*p));
  out.type = 0;
  out.text.assign(s, static_cast<std::size_t>(p - s));
  out.n = 1;
  out.len = static_cast<double>(out.text.size());
  return true;
}

// A product of factors (op ".") or a sum of products (op "+").
bool FlatParser::chain(FlatNode& out, char op) {
  auto item = [&](FlatNode& k) { return op == '+' ? chain(k, '.') : factor(k); };
  FlatNode first;
  if (!item(first)) return false;
  if (*p != op) {
    out = std::move(first);
    return true;
  }
  out.type = op == '+' ? 1 : 2;
  out.kids.push_back(std::move(first));
  while (*p == op) {
    p++;
    FlatNode k;
    if (!item(k)) return false;
    out.kids.push_back(std::move(k));
  }
  double n = op == '+' ? 0 : 1, len = 0;
  for (const FlatNode& k : out.kids) {
    if (op == '+') {
      n += k.n;
      len += k.len;
    } else {
      // Every combination joins one product of each factor with ".".
      len = len * k.n + k.len * n + n * k.n;
      n *= k.n;
    }
  }
  out.n = n;
  out.len = op == '+' ? len : len - n;  // no "." before the first factor
  return true;
}

// The products of a node in order (the leftmost factor of a product
// varying fastest).
void flat_products(const FlatNode& nd, std::vector<std::string>& out) {
  if (nd.type == 0) {
    out.push_back(nd.text);
    return;
  }
  if (nd.type == 1) {
    for (const FlatNode& k : nd.kids) flat_products(k, out);
    return;
  }
  std::vector<std::vector<std::string>> lists(nd.kids.size());
  for (std::size_t j = 0; j < nd.kids.size(); j++) flat_products(nd.kids[j], lists[j]);
  std::vector<std::size_t> at(lists.size(), 0);
  for (;;) {
    std::string s;
    for (std::size_t j = 0; j < lists.size(); j++) {
      if (j) s += '.';
      s += lists[j][at[j]];
    }
    out.push_back(std::move(s));
    std::size_t j = 0;
    while (j < lists.size() && ++at[j] == lists[j].size()) at[j++] = 0;
    if (j == lists.size()) break;
  }
}

}  // namespace

bool ll_notable = false;

int loglin_parse(const char* text) {
  if (*text == '\0') return 0;
  FlatParser c{text, true};
  FlatNode root;
  if (!c.chain(root, '+')) return c.err;
  if (*c.p != '\0') return LL_SYNTAX;
  return 1;
}

std::int64_t loglin_hier(const char* text, std::string* out, int write) {
  // The length first: a run of k letters becomes k 2^k + 1 characters.
  std::int64_t total = 0;
  for (const char* p = text; *p;) {
    int k = 0;
    while (is_letter(p[k])) k++;
    if (k > 200) return LL_MAXDIMS;
    if (k >= 2) {
      if (k > 40) return LL_SPACE;
      total += static_cast<std::int64_t>(k) * (std::int64_t{1} << k) + 1;
      p += k;
    } else {
      total++;
      p++;
    }
    if (total > LL_MAXEXP) return LL_SPACE;
  }
  if (!write) return total;
  out->clear();
  out->reserve(static_cast<std::size_t>(total));
  std::int32_t a[41];
  for (const char* p = text; *p;) {
    int k = 0;
    while (is_letter(p[k])) k++;
    if (k < 2) {
      *out += *p++;
      continue;
    }
    *out += '(';
    bool first = true;
    for (int m = 1; m <= k; m++) {
      for (int more = com_mset(k, m, a, 1); more; more = com_mset(k, m, a, 0)) {
        if (!first) *out += '+';
        first = false;
        for (int j = 0; j < m; j++) {
          if (j) *out += '.';
          *out += p[a[j]];
        }
      }
    }
    *out += ')';
    p += k;
  }
  return static_cast<std::int64_t>(out->size());
}

std::int64_t loglin_flat(const char* text, std::string* out, int write) {
  if (*text == '\0') {
    if (write) out->clear();
    return 0;
  }
  FlatParser fp{text};
  FlatNode root;
  if (!fp.chain(root, '+')) return fp.err;
  if (*fp.p != '\0') return LL_SYNTAX;
  const double len = root.len + (root.n - 1);
  if (len > static_cast<double>(LL_MAXEXP)) return LL_SPACE;
  if (!write) return static_cast<std::int64_t>(len);
  std::vector<std::string> prods;
  flat_products(root, prods);
  out->clear();
  out->reserve(static_cast<std::size_t>(len));
  for (std::size_t j = 0; j < prods.size(); j++) {
    if (j) *out += '+';
    *out += prods[j];
  }
  return static_cast<std::int64_t>(out->size());
}

std::int64_t build_dm(const char* flat, int ncols, int* width, int build) {
  const LoglinTable& t = ll_tab;
  LoglinModel& m = ll_mod;
  std::int64_t names_at = 0;
  auto name_put = [&](const char* s) {
    std::size_t len = std::strlen(s);
    std::int64_t room = m.names_cap - names_at - 1;
    if (room < 0) return;
    if (static_cast<std::int64_t>(len) > room) len = static_cast<std::size_t>(room);
    std::memcpy(m.ll_names.data() + names_at, s, len);
    names_at += static_cast<std::int64_t>(len);
    m.ll_names[static_cast<std::size_t>(names_at++)] = '\0';
  };
  if (build) {
    *width = 8;
    name_put("Constant");
  }
  if (build && ncols == 0) return 0;
  std::int64_t cols = 0;
  int dims[201], fixed[201], at[201];
  int stride[LL_MAXDIM];
  for (int d = t.ll_ndim - 1, s = 1; d >= 0; d--) {
    stride[d] = s;
    s *= t.ll_ncat[d];
  }
  const char* p = flat;
  if (*p == '\0') return 0;
  for (;;) {
    // One term: its factors.
    int nf = 0;
    for (;;) {
      if (!is_letter(*p)) return LL_SYNTAX;
      int err = 0;
      int d = letter_dim(*p, &err);
      if (d < 0) return err;
      if (nf == 200) return LL_MAXDIMS;
      p++;
      int idx = 0;
      if (*p == '[') {
        p = read_level(p, d, &idx, &err);
        if (!p) return err;
      }
      dims[nf] = d;
      fixed[nf] = idx;
      nf++;
      if (*p == '.') {
        p++;
        continue;
      }
      if (*p == '+' || *p == '\0') break;
      return LL_SYNTAX;
    }
    if (!build) {
      std::int64_t n = 1;
      for (int f = 0; f < nf; f++) {
        if (!fixed[f]) n *= t.ll_ncat[dims[f]] - 1;
        if (n > INT32_MAX) n = std::int64_t{INT32_MAX} + 1;
      }
      cols += n;
      if (cols > INT32_MAX) cols = std::int64_t{INT32_MAX} + 1;
    } else {
      // Combinations of effect levels, the last factor varying fastest.
      for (int f = 0; f < nf; f++) at[f] = fixed[f] ? fixed[f] : 1;
      for (;;) {
        if (cols >= ncols) return LL_BUILD;
        const int j = static_cast<int>(cols++);
        std::string name;
        char buf[24];
        for (int f = 0; f < nf; f++) {
          if (f) name += '.';
          name += static_cast<char>('A' + dims[f]);
          std::snprintf(buf, sizeof buf, "[%d]", t.ll_catval[dims[f]][at[f]]);
          name += buf;
        }
        if (static_cast<int>(name.size()) > *width) *width = static_cast<int>(name.size());
        name_put(name.c_str());
        // Cell indices of dimension d: ((i-1) / stride) % ncat + 1.
        std::int16_t* col = m.ll_dm.data() + j + 1;
        for (int i = 1; i <= t.ll_ncells; i++) {
          int v = 1;
          int rest = i - 1;
          // Category index of every dimension, last dimension fastest.
          for (int f = 0; f < nf && v; f++) {
            int d = dims[f];
            int c = (rest / stride[d]) % t.ll_ncat[d] + 1;
            if (c == at[f]) {
            } else if (c == t.ll_ncat[d]) {
              v = -v;
            } else {
              v = 0;
            }
          }
          col[static_cast<std::int64_t>(i - 1) * ncols] = static_cast<std::int16_t>(v);
        }
        int f = nf - 1;
        while (f >= 0) {
          if (!fixed[f] && at[f] < t.ll_ncat[dims[f]] - 1) {
            at[f]++;
            break;
          }
          if (!fixed[f]) at[f] = 1;
          f--;
        }
        if (f < 0) break;
      }
    }
    if (*p == '\0') break;
    p++;  // the "+"
    if (*p == '\0') return LL_SYNTAX;
  }
  return cols;
}

namespace {

// Reads the integers of one line into vals (cleared); false on a token
// that is not an integer of 16 bits.
bool dm_line(const std::string& line, std::vector<int>& vals) {
  vals.clear();
  const char* p = line.c_str();
  for (;;) {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p++;
    if (!*p) return true;
    const char* s = p;
    if (*p == '-' || *p == '+') p++;
    if (*p < '0' || *p > '9') return false;
    while (*p >= '0' && *p <= '9') p++;
    if (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return false;
    errno = 0;
    long long v = std::strtoll(s, nullptr, 10);
    if (errno != 0 || v < INT16_MIN || v > INT16_MAX) return false;
    vals.push_back(static_cast<int>(v));
  }
}


}  // namespace

int loglin_dmfile(const char* name, int ncols, int build) {
  std::FILE* fp = std::fopen(name, "r");
  if (!fp) return LL_OPEN;
  std::string line;
  std::vector<int> vals;
  int rows = 0, result = build ? ncols : LL_EMPTY;
  std::int64_t lineno = 0;
  for (;;) {
    int r = file_getline(fp, line);
    if (r == 0) break;
    if (r < 0) {
      // A read error or a line too long for any table: the file is not read.
      if (r == -2) file_toolong(lineno + 1, name);
      result = LL_FILEERR;
      break;
    }
    lineno++;
    std::size_t s = line.find_first_not_of(" \t");
    if (s == std::string::npos) continue;
    char c = line[s];
    if (c == '\n' || c == '\r' || c == '#' || c == '*' || c == ';') continue;
    if (!dm_line(line, vals)) {
      result = LL_FILEERR;
      break;
    }
    if (vals.empty()) continue;
    if (!build) {
      result = static_cast<int>(vals.size());
      break;
    }
    if (++rows > ll_tab.ll_ncells) {
      result = LL_LONG;
      break;
    }
    if (static_cast<int>(vals.size()) < ncols) {
      result = LL_SHORT;
      break;
    }
    std::int16_t* row = ll_mod.ll_dm.data() + static_cast<std::int64_t>(rows - 1) * ncols + 1;
    for (int j = 0; j < ncols; j++) row[j] = static_cast<std::int16_t>(vals[j]);
  }
  std::fclose(fp);
  return result;
}

void loglin_err(int code, const char* req, int ncols) {
  msg_print("Error: %s\n", req);
  switch (code) {
    case LL_SYNTAX: msg_print("Syntax error.\n"); break;
    case LL_NODIM: msg_print("Can't find at least one dimension.\n"); break;
    case LL_BADLEVEL: msg_print("Can't read the level of a dimension.\n"); break;
    case LL_LEVELRANGE: msg_print("At least one level is out of range.\n"); break;
    case LL_MAXDIMS: msg_print("Exceeded max number of table dimensions.\n"); break;
    case LL_SPACE: msg_print("Exceeded max space for model expansion.\n"); break;
    case LL_BUILD: msg_print("Error in build_dm() algorithm.\n"); break;
    case LL_OPEN: msg_print("Can't open the file.\n"); break;
    case LL_EMPTY: msg_print("File is empty.\n"); break;
    case LL_FILEERR: msg_print("File contains errors.\n"); break;
    case LL_SHORT: msg_print("One or more lines have less than %d entries.\n", ncols); break;
    case LL_LONG: msg_print("Found more than %d lines in the file.\n", ll_tab.ll_ncells); break;
    default: msg_print("Insufficient memory.\n"); break;
  }
}
