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

void file_skipbom(std::FILE* f) {
  const long start = std::ftell(f);
  int c0 = std::getc(f);
  if (c0 != 0xEF) {
    if (c0 != EOF) std::ungetc(c0, f);
    return;
  }
  int c1 = std::getc(f);
  int c2 = c1 == 0xBB ? std::getc(f) : EOF;
  if (c1 == 0xBB && c2 == 0xBF) return;
  // No mark: the bytes go back, by seeking where the file allows it.
  std::clearerr(f);
  if (start >= 0 && std::fseek(f, start, SEEK_SET) == 0) return;
  if (c2 != EOF) std::ungetc(c2, f);
  if (c1 != EOF) std::ungetc(c1, f);
  std::ungetc(c0, f);
}
