// Result matrices: created on request under the names given with mplog=,
// mppar=, mpcov=, mpgrad= and mpres=, as ordinary global matrices.
#include "matrix/mpres.h"
#include "core/msg.h"
#include "core/params.h"
#include "data/datamatrix.h"
#include "data/vartab.h"
#include "matrix/mxtab.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Slot numbers in the matrix table, negative while there is no such matrix. mp_create sets them,
// and mp_slotgone resets them when the slot is freed or reused.
int mplog_slot = -1, mppar_slot = -1, mpcov_slot = -1, mpgrad_slot = -1, mpres_slot = -1;
// These shapes are 0 whenever the matching slot has been reset, so they can be tested without
// asking the matrix table.
int mpgrad_rows = 0, mpgrad_cols = 0, mpres_rows = 0, mpres_cols = 0;

namespace {

struct Kind {
  const char* name;  // name buffer of the parameter
  int* state;
  int* slot;
  const char* def;   // fixed definition text
  const char* text;  // kind text of the report line
};

// The pointers lead into par and to the slot variables, so writing through a returned copy changes
// the shared state. A type outside 1 to 4 is treated as 5.
Kind kind(int type) {
  switch (type) {
    case 1: return {par.mplog, &par.mplog_set, &mplog_slot, "mplog", "log ): "};
    case 2: return {par.mppar, &par.mppar_set, &mppar_slot, "mppar", "par ): "};
    case 3: return {par.mpcov, &par.mpcov_set, &mpcov_slot, "mpcov", "cov ): "};
    case 4: return {par.mpgrad, &par.mpgrad_set, &mpgrad_slot, "mpgrad", "grad): "};
    default: return {par.mpres, &par.mpres_set, &mpres_slot, "mpres", "res ): "};
  }
}

// Creates a requested matrix; on failure the request is marked as failed.
int create_requested(int type, int rows, int cols) {
  Kind k = kind(type);
  if (mp_create(type, rows, cols) != 0) {
    *k.state = -1;
    return -1;
  }
  return 0;
}

}  // namespace

int mp_create(int type, int rows, int cols) {
  Kind k = kind(type);
  int s = mx_create(k.name, rows, cols);
  *k.slot = s;
  if (type == 4) {
    mpgrad_rows = s >= 0 ? rows : 0;
    mpgrad_cols = s >= 0 ? cols : 0;
  } else if (type == 5) {
    mpres_rows = s >= 0 ? rows : 0;
    mpres_cols = s >= 0 ? cols : 0;
  }
  if (s < 0) return -1;
  std::string def = k.def;
  // Gradients and residuals carry their v= names in the definition, for example mpgrad(x,y). With
  // no names the text stays plain mpgrad.
  if (type >= 4) {
    int nv = type == 4 ? par.mpgrad_vn : par.mpres_vn;
    const std::int16_t* v = type == 4 ? par.mpgrad_v.data() : par.mpres_v.data();
    bool open = false;
    for (int i = 0; i < nv; i++) {
      const char* nm = vt_varname(v[i]);
      // The name, its separator and the closing ")" must fit in 48.
      if (def.size() + 1 + std::strlen(nm) + 1 > 48) continue;
      def += open ? "," : "(";
      def += nm;
      open = true;
    }
    if (open) def += ")";
  }
  mx_setdef(s, def.c_str());
  return 0;
}

int mp_putlog(double value) {
  if (par.mplog_set != 1) return 0;
  if (create_requested(1, 1, 1) != 0) return -1;
  mx_data(mplog_slot)[1] = value;
  return 0;
}

int mp_putpar(int n, const double* x) {
  if (n <= 0 || par.mppar_set != 1) return 0;
  if (create_requested(2, n, 1) != 0) return -1;
  double* d = mx_data(mppar_slot);
  // Both arrays are 1-based, so x[0] is not read.
  for (int i = 1; i <= n; i++) d[i] = x[i];
  return 0;
}

int mp_putparm(int a, int b, const double* x) {
  if (a <= 0 || b <= 0 || par.mppar_set != 1) return 0;
  if (create_requested(2, a, b) != 0) return -1;
  mx_copy(mx_data(mppar_slot), x, static_cast<std::int64_t>(a) * b);
  return 0;
}

int mp_putcov(int n, const double* c) {
  if (n <= 0 || par.mpcov_set != 1) return 0;
  if (create_requested(3, n, n) != 0) return -1;
  mx_copy(mx_data(mpcov_slot), c, static_cast<std::int64_t>(n) * n);
  return 0;
}

void mp_putvar(int row, int n, double* data, int nv, const std::int16_t* vars, int cs) {
  // With n below nv the values would start in the row before. The process ends here through _Exit,
  // which runs no exit handlers, hence the flushes by hand.
  if (n < nv) {
    std::fflush(stdout);
    std::fprintf(stderr, "ERROR in mp_putvar (n=%d, nv=%d)\n", n, nv);
    std::fflush(stderr);
    std::_Exit(2);
  }
  // For row 2, n = 5 and nv = 2 the base is 10 + 3 + 1 = 14, so elements 14 and 15 are set, the
  // last two of the row 11 to 15.
  std::int64_t base = static_cast<std::int64_t>(row) * n + (n - nv) + 1;
  for (int j = 0; j < nv; j++) data[base + j] = dm_getval(vars[j], cs);
}

void mp_report() {
  bool any = false;
  for (int type = 1; type <= 5; type++) {
    Kind k = kind(type);
    if (*k.state == -1) {
      msg_print("Could not create matrix (mp%s%s\n", k.text, k.name);
      any = true;
      continue;
    }
    if (*k.state != 1) continue;
    // A requested matrix that was not created (or no longer exists) is not
    // reported.
    int s = *k.slot;
    // The name is compared as well, because the slot may hold a matrix other than the one
    // requested now.
    if (s < 0 || !mx_inuse(s) || std::strcmp(mx_name(s), k.name) != 0) continue;
    msg_print("Created matrix (mp%s%s [%d,%d]", k.text, k.name, mx_rows(s), mx_cols(s));
    int nv = type == 4 ? par.mpgrad_vn : type == 5 ? par.mpres_vn : 0;
    if (nv > 0) msg_print(" %s", mx_getdef(s));
    msg_print("\n");
    any = true;
  }
  if (any) msg_print("\n");
}

void mp_slotgone(int k) {
  if (mplog_slot == k) mplog_slot = -1;
  if (mppar_slot == k) mppar_slot = -1;
  if (mpcov_slot == k) mpcov_slot = -1;
  if (mpgrad_slot == k) {
    mpgrad_slot = -1;
    mpgrad_rows = mpgrad_cols = 0;
  }
  if (mpres_slot == k) {
    mpres_slot = -1;
    mpres_rows = mpres_cols = 0;
  }
}
