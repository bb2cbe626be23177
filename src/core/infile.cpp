// Opening and reading input files: see infile.h.
#include "core/infile.h"
#include "core/msg.h"
#include <sys/stat.h>
#include <algorithm>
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

int file_getline(std::FILE* fp, std::string& line) {
  line.clear();
  int c = getc_unlocked(fp);
  if (c == EOF) return std::ferror(fp) ? -1 : 0;
  constexpr std::size_t max = static_cast<std::size_t>(FILE_MAXLINE);
  for (; c != '\n'; c = getc_unlocked(fp)) {
    if (c == EOF) return std::ferror(fp) ? -1 : 1;
    if (line.size() >= max) return -2;
    // Grown by doubling up to the bound, never beyond it.
    if (line.size() == line.capacity())
      line.reserve(std::min(max, std::max<std::size_t>(256, 2 * line.capacity())));
    line.push_back(static_cast<char>(c));
  }
  return 1;
}

void file_toolong(std::int64_t line, const char* name) {
  msg_print("Error: line %lld of %s is longer than %lld bytes.\n", static_cast<long long>(line), name,
            static_cast<long long>(FILE_MAXLINE));
}
