// Opening input files: see infile.h.
#include "core/infile.h"
#include <sys/stat.h>
#include <cerrno>

std::FILE* file_openin(const char* path, const char* mode) {
  std::FILE* f = std::fopen(path, mode);
  if (!f) return nullptr;
  // The check is made on the open stream, so it is about the very file
  // that will be read.
  struct stat st;
  if (fstat(fileno(f), &st) != 0) {
    std::fclose(f);
    return nullptr;
  }
  if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode)) {
    std::fclose(f);
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return nullptr;
  }
  return f;
}
