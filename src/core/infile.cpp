// Opening and reading input files: see infile.h.
#include "core/infile.h"
#include "core/msg.h"
#include <sys/stat.h>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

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

namespace {

// Appends n characters to line unless it would grow beyond FILE_MAXLINE.
// A long line grows in powers of two (at least doubling, so the string
// takes the size asked for), which reach the bound, itself a power of two,
// and never pass it.
bool append_bounded(std::string& line, const char* s, std::size_t n) {
  constexpr std::size_t max = static_cast<std::size_t>(FILE_MAXLINE);
  static_assert((max & (max - 1)) == 0);
  std::size_t want = line.size() + n;
  if (want > max) return false;
  if (want > line.capacity() && want > 4096)
    line.reserve(std::bit_ceil(std::max(want, 2 * line.capacity())));
  line.append(s, n);
  return true;
}

}  // namespace

int file_getline(std::FILE* fp, std::string& line) {
  line.clear();
  // fgets ends what it read with a NUL and leaves the rest of the buffer
  // as it was: with the buffer filled with a byte other than NUL, its text
  // ends at the last NUL, so that NUL bytes read are characters like any
  // other.  The bytes fgets wrote are filled again after each call.
  static char buf[1024];
  static bool filled = false;
  if (!filled) {
    std::memset(buf, 1, sizeof buf);
    filled = true;
  }
  bool any = false;
  for (;;) {
    if (!fgets_unlocked(buf, sizeof buf, fp)) {
      if (std::ferror(fp)) {
        std::memset(buf, 1, sizeof buf);
        return -1;
      }
      return any ? 1 : 0;
    }
    any = true;
    // fgets stops at the first line end; without one the text ends at the
    // last NUL.
    if (const char* nl = static_cast<const char*>(std::memchr(buf, '\n', sizeof buf))) {
      std::size_t n = static_cast<std::size_t>(nl - buf);
      bool ok = append_bounded(line, buf, n);
      std::memset(buf, 1, n + 2);
      return ok ? 1 : -2;
    }
    const char* z = static_cast<const char*>(memrchr(buf, 0, sizeof buf));
    std::size_t n = static_cast<std::size_t>(z - buf);
    bool ok = append_bounded(line, buf, n);
    std::memset(buf, 1, n + 1);
    if (!ok) return -2;
  }
}

void file_toolong(std::int64_t line, const char* name) {
  msg_print("Error: line %lld of %s is longer than %lld bytes.\n", static_cast<long long>(line), name,
            static_cast<long long>(FILE_MAXLINE));
}
