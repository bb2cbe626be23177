// The operator table and the operator look-up.
#include "expr/optab.h"
#include "expr/ufunc.h"
#include <cstring>

// Look-up order: the first row whose name and argument form match wins, so
// rd( finds the two-argument form and a bare rd the case constant.
const OperatorEntry ex_optab[] = {
    {"exp", 100, 3, 1}, {"log", 101, 3, 1}, {"rnd", 102, 3, 1}, {"abs", 103, 3, 1},
    {"sign", 104, 4, 1}, {"floor", 105, 5, 1}, {"ceil", 106, 4, 1}, {"tr", 107, 2, 3},
    {"min", 108, 3, 0}, {"max", 109, 3, 0}, {"sqrt", 110, 4, 1}, {"sin", 111, 3, 1},
    {"cos", 112, 3, 1}, {"lgam", 113, 4, 1}, {"icg1", 114, 4, 2}, {"icb", 115, 3, 3},
    {"eexp", 116, 4, 1}, {"digam", 117, 5, 1}, {"trigam", 118, 6, 1}, {"iv", 119, 2, 2},
    {"icg", 120, 3, 2}, {"bc", 121, 2, 2}, {"bivn", 122, 4, 3}, {"mvn", 123, 3, 0},
    {"poisson", 124, 7, 2}, {"negbin", 125, 6, 3}, {"intn", 186, 4, 2}, {"inth", 189, 4, 2},
    {"int", 193, 3, 3}, {"not", 200, 3, 1}, {"and", 201, 3, 2}, {"or", 202, 2, 2},
    {"eq", 203, 2, 2}, {"ne", 204, 2, 2}, {"lt", 205, 2, 2}, {"le", 206, 2, 2},
    {"gt", 207, 2, 2}, {"ge", 208, 2, 2}, {"if", 209, 2, 3}, {"ndf", 300, 3, 1},
    {"ndi", 302, 3, 1}, {"nd", 301, 2, 1}, {"mr", 303, 2, 1}, {"td", 304, 2, 2},
    {"chd", 305, 3, 2}, {"fd", 306, 2, 3}, {"jul", 402, 3, 3}, {"rd", 404, 2, 2},
    {"rdmn", 405, 4, 2}, {"grd", 406, 3, 1}, {"july", 409, 4, 1}, {"julm", 410, 4, 1},
    {"juld", 411, 4, 1}, {"num", 412, 3, 2}, {"recode", 413, 6, 2}, {"recode1", 414, 7, 3},
    {"row", 415, 3, 1}, {"col", 416, 3, 1}, {"exists", 418, 6, 0}, {"rdp1", 419, 4, 1},
    {"str", 450, 3, 2}, {"strlen", 451, 6, 1}, {"strvp", 452, 5, 3}, {"strv", 453, 4, 1},
    {"slen", 501, 4, -1}, {"glen", 502, 4, -1}, {"lag", 1500, 3, 2}, {"sum", 1501, 3, 1},
    {"mean", 1502, 4, 1}, {"std", 1503, 3, 1}, {"cum", 1504, 3, 1}, {"cd", 1505, 2, 1},
    {"cdv", 1506, 3, 1}, {"vmin", 1507, 4, 1}, {"vmax", 1508, 4, 1}, {"suc", 1509, 3, 1},
    {"pre", 1510, 3, 1}, {"mav", 1511, 3, 2}, {"sort", 1520, 4, 1}, {"snum", 1521, 4, 1},
    {"rank", 1522, 4, 1}, {"ndv", 1523, 3, 1}, {"ndv1", 1524, 4, 2}, {"ndv2", 1525, 4, 3},
    {"strsp", 1526, 5, 1}, {"cnteq", 1530, 5, 2}, {"cntne", 1531, 5, 2}, {"cntlt", 1532, 5, 2},
    {"cntgt", 1533, 5, 2}, {"cntle", 1534, 5, 2}, {"cntge", 1535, 5, 2}, {"gcnt", 1540, 4, 1},
    {"grec", 1541, 4, 1}, {"gsn", 1542, 3, 1}, {"gfirst", 1543, 6, 1}, {"glast", 1544, 5, 1},
    {"gsum", 1550, 4, 2}, {"gmean", 1551, 5, 2}, {"gstd", 1552, 4, 2}, {"gmin", 1553, 4, 2},
    {"gmax", 1554, 4, 2}, {"gsort", 1555, 5, 2}, {"gndv", 1556, 4, 2}, {"gndv1", 1557, 5, 3},
    {"change", 1600, 6, 1}, {"cntch", 1601, 5, 1}, {"ccntch", 1602, 6, 1},
    {"lagch", 1603, 5, 1}, {"sma", 1700, -3, 1}, {"smd", 1701, -3, 1}, {"bmin", 1880, 4, 1},
    {"bmax", 1881, 4, 1}, {"bfa", 1882, 3, 1}, {"bfr", 1883, 3, 1}, {"bnrec", 1890, 5, 0},
    {"brec", 1891, 4, 0}, {"bfirst", 1892, 6, 0}, {"blast", 1893, 5, 0}, {"bnum", 1894, 4, 0},
    {"brd", 1899, 3, 0}, {"case", 1900, 4, 0}, {"nvar", 1901, 4, 0}, {"pi", 1902, 2, 0},
    {"rdn1", 1905, 4, 0}, {"rdn", 1904, 3, 0}, {"rd", 1903, 2, 0}, {"nocdm", 1906, 5, 0},
    {"noc", 1907, 3, 0}, {"bnoc", 1908, 4, 0}, {"t", 1969, 1, 0}, {"time", 1970, 4, 0},
    {"sn", 1980, 2, 0}, {"org", 1981, 3, 0}, {"des", 1982, 3, 0}, {"ts", 1983, 2, 0},
    {"tf", 1984, 2, 0},
    {"", 0, 0, 0},
};

// Digits belong to the word, so recode1 is read as one name and not as recode followed by a 1.
static bool ex_oplower(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The whole run is measured before any row is compared, and a row has to have exactly that length,
// so rd cannot match the front of rdmn. When nothing matches, *len still holds the length of the
// run, which lets ex_scan step over the unknown word; *nargs is then 0, as it also is for a
// parameter name.
int ex_oplookup(const char* p, int* len, int* nargs) {
  int n = 0;
  while (ex_oplower(p[n])) n++;
  *len = n;
  *nargs = 0;
  if (n == 0) return -1;
  // The end row is recognised by its code, so no ordinary row may have code 0.
  for (const OperatorEntry* e = ex_optab; e->code != 0; e++) {
    int nl = e->namelen;
    // A negative length is handed out as it stands: for sma[ the caller gets -3, and ex_scan takes
    // the sign as the signal to step over three letters and then the bracketed list.
    if (nl < 0) {
      if (-nl != n || std::strncmp(e->name, p, n) != 0 || p[n] != '[') continue;
    } else {
      if (nl != n || std::strncmp(e->name, p, n) != 0) continue;
      // Without the bracket the search goes on, so a plain log can still be the name of a
      // parameter. A row with nargs 0, such as min, matches whatever follows and hides a parameter
      // of that name.
      if (e->nargs != 0 && p[n] != '(') continue;
    }
    *len = nl;
    *nargs = e->nargs;
    return e->code;
  }
  // An intermediate hides an argument of the same name. Index 2 gives 2002 here and 3002 below;
  // both lie above 1890, so ex_scan makes them tk_name.
  int j = uf_findinterm(p, n);
  if (j >= 0) return tc_interm + j;
  j = uf_findarg(p, n);
  if (j >= 0) return tc_arg + j;
  return -1;
}
