// Expression compiler: the code buffers.
#include "expr/compile.h"
#include "core/mem.h"
#include "core/msg.h"
#include <cstdlib>

int ex_cap = 0;
int* ex_code = nullptr;
double* ex_value = nullptr;
int* ex_index = nullptr;
std::int16_t ex_ncode = 0;
static std::int64_t ex_booked = 0;

// The compiler is not built yet: every text is an undefined expression.
int ex_compile(const char*, int) {
  ex_ncode = 0;
  return -4;
}

int ex_eval(int, int, const int*, const double*, int*, double* out, int, int, int, int, int) {
  *out = 0.0;
  return 99;
}

int ex_alloc(int n, int flag) {
  if (flag == 1) {
    if (ex_booked > 0) fatal(3);
    std::size_t m = static_cast<std::size_t>(n) + 2;
    ex_code = static_cast<int*>(std::calloc(m, sizeof(int)));
    ex_value = static_cast<double*>(std::calloc(m, sizeof(double)));
    ex_index = static_cast<int*>(std::calloc(m, sizeof(int)));
    if (!ex_code || !ex_value || !ex_index) {
      std::free(ex_code);
      std::free(ex_value);
      std::free(ex_index);
      ex_code = nullptr;
      ex_value = nullptr;
      ex_index = nullptr;
      err_report(ERR_NOMEM, 1);
      return -1;
    }
    ex_cap = n;
    ex_booked = 16 * static_cast<std::int64_t>(n) + 32;
    mem_account(ex_booked, 1);
    return 0;
  }
  std::free(ex_code);
  std::free(ex_value);
  std::free(ex_index);
  ex_code = nullptr;
  ex_value = nullptr;
  ex_index = nullptr;
  mem_account(-ex_booked, 1);
  ex_booked = 0;
  ex_cap = 0;
  return 0;
}
