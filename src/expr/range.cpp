// Range evaluator and block operators.
#include "expr/range.h"
#include "expr/compile.h"
#include "expr/optab.h"
#include "data/datamatrix.h"

int* ex_sortidx = nullptr;
float* ex_sortkey = nullptr;
int ex_strw = 0;
const char* ex_strcol = nullptr;

int ex_hasblock(int count, const int* code) {
  for (int i = 0; i < count; i++) {
    int a = code[i] < 0 ? -code[i] : code[i];
    if (a >= tc_block && a < tc_const && a != 1509 && a != 1510) return 1;
  }
  return 0;
}

int v_eval2(int target, int count, const int* code, const double* value, int* index, double* out,
            int first, int end, int column, int block) {
  (void)column;
  (void)block;
  if (end - first < 1) return 96;
  if (ex_hasblock(count, code)) return 99;
  ex_range[0] = first;
  ex_range[1] = end;
  int rc = 0;
  for (int cs = first; cs < end; cs++) {
    double r = 0.0;
    rc = ex_eval(cs, count, code, value, index, &r, 0, 0, 0, 0, 0);
    if (rc) break;
    if (target >= 0) dm_setval(r, target, cs);
    else out[cs - first] = r;
  }
  ex_range[0] = ex_range[1] = 0;
  return rc;
}

int ex_cmpkey(int a, int b) {
  float x = ex_sortkey[a], y = ex_sortkey[b];
  return x < y ? -1 : x > y ? 1 : 0;
}
int ex_cmpstr(int, int) { return 0; }
int ex_smopt(int, int target, int, double*) { return target < 0 ? 26 : 25; }
int ex_smread(const char*, int, SmOptions*) { return 25; }
void ex_regfree() {}
