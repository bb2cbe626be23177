// Data-matrix commands: the minimal selection and weight state.
#include "data/dmcmd.h"

int bnoc = 0;
int tsel_on = 0;
int* tsel_map = nullptr;
int repsel_on = 0;
int* repsel_map = nullptr;

int tsel_off(int) { return 0; }
int dblock_alloc(std::int64_t) { return 0; }
int repsel_alloc(std::int64_t) { return 0; }

int cwt_var = -1;
double cwt_factor = 1.0;
double cwt_sum = 0.0;
void cwt_reset() {
  cwt_var = -1;
  cwt_factor = 1.0;
  cwt_sum = 0.0;
}
