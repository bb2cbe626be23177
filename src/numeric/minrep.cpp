// Reports and protocol file of the function-minimisation layer.
#include "numeric/minimize.h"

void min_convreport(int) {}
void min_fvalreport(int) {}
int min_protlevel() { return 0; }
std::FILE* min_protfp() { return nullptr; }
void prot_printf(const char*, ...) {}
void min_errprintf(const char*, ...) {}
void prot_header(int, int, int) {}
void prot_vec(const char*, int, const double*) {}
void prot_mat(const char*, int, int, const double*) {}
void prot_hess(const char*, int) {}
void prot_scalar(const char*, double) {}
void prot_ivec(const char*, int, const std::int32_t*) {}
void prot_svec(const char*, int, const std::int16_t*) {}
void prot_cvec(const char*, int, const std::int8_t*) {}
void prot_status() {}
