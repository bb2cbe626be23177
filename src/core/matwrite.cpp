// Matrix and value writers of matwrite.h.
#include "core/matwrite.h"
#include <cstdint>
#include <cstring>
#include "core/msg.h"

namespace {

// One destination: a stream, or the screen through msg_print when the stream
// is null or stdout.
struct Out {
  // Borrowed, not closed here; the opener or the caller keeps ownership.
  std::FILE* fp;
  bool screen() const { return fp == nullptr || fp == stdout; }
  void num(const char* format, double v) const {
    if (screen())
      msg_print(format, v);
    else
      std::fprintf(fp, format, v);
  }
  // The string is passed as data, not as a format, so a '%' in a header is printed as it stands.
  void text(const char* s) const {
    if (screen())
      msg_print("%s", s);
    else
      std::fputs(s, fp);
  }
  void nl() const { text("\n"); }
  // The error indicator of a stream stays set, so one check after the last write covers all
  // earlier ones. The screen test comes first and keeps a null stream from ferror.
  int status() const { return !screen() && std::ferror(fp) ? -1 : 0; }
};

// Closes a file opened here when it goes out of scope (unless closed first).
struct OwnedFile {
  std::FILE* fp = nullptr;
  ~OwnedFile() {
    if (fp) std::fclose(fp);
  }
  // Needs an open file. Clearing fp keeps the destructor from closing it a second time.
  int close() {
    int rc = std::fclose(fp);
    fp = nullptr;
    return rc;
  }
};

// Swapping puts the larger index first, so both triangles map to the same element: (2,3) and (3,2)
// both give 2 + 3*2/2 = 5. The cast comes before the product, which would exceed 32 bits from i =
// 46342 on.
inline std::int64_t packed_pos(int i, int k) {
  if (k > i) {
    int t = i;
    i = k;
    k = t;
  }
  return k + static_cast<std::int64_t>(i) * (i - 1) / 2;
}

}  // namespace

void prt_labval(const char* label, int width, const char* format, double value) {
  msg_print("%s ", label);
  // Counts the blank already printed: label "abc" with width 8 gets 4 more, while a label longer
  // than the width keeps just that one.
  int used = static_cast<int>(std::strlen(label)) + 1;
  for (int c = used; c < width; c++) msg_print(" ");
  msg_print(format, value);
  msg_print("\n");
}

int mat_write(int m, int n, const double* A, int mode, const double* B, const char* format,
              const char* path, const char* header, int append) {
  OwnedFile file;
  bool to_file = path && *path;
  if (to_file) {
    file.fp = std::fopen(path, append ? "a" : "w");
    if (!file.fp) {
      if (append)
        msg_print("Error: can't append to output file: %s\n", path);
      else
        msg_print("Error: can't open output file: %s\n", path);
      return -1;
    }
  }
  // Without a path fp is still null, which selects the screen.
  Out out{file.fp};
  if (!B) mode = 0;
  if (header && *header) {
    out.text(header);
    out.nl();
  }
  for (int i = 1; i <= m; i++) {
    // Offset of the row in 64 bits; with n = 4, element (2,3) is at 4 + 3 = 7.
    std::int64_t row = static_cast<std::int64_t>(i - 1) * n;
    for (int j = 1; j <= n; j++) {
      std::int64_t p = row + j;
      if (mode == 1) {
        out.num(format, A[p]);
        out.num(format, B[p]);
      } else if (mode == 2) {
        out.text("[");
        out.num(format, A[p]);
        out.num(format, B[p]);
        out.text("] ");
      } else {
        out.num(format, A[p]);
      }
    }
    out.nl();
  }
  if (to_file) {
    // Has to be read before the close, after which the stream is gone. The close is tested as well
    // because buffered output may fail only when it is flushed.
    int bad = std::ferror(file.fp);
    if (file.close() != 0 || bad) {
      msg_print("Error: can't write output file: %s\n", path);
      return -1;
    }
  }
  return 0;
}

int fmat_writef(int m, int n, const float* A, const char* format, std::FILE* stream) {
  Out out{stream};
  for (int i = 1; i <= m; i++) {
    std::int64_t row = static_cast<std::int64_t>(i - 1) * n;
    for (int j = 1; j <= n; j++) out.num(format, static_cast<double>(A[row + j]));
    out.nl();
  }
  return out.status();
}

int fmat_write(int m, int stride, int n, const double* A, std::FILE* stream, const char* format) {
  Out out{stream};
  for (int i = 0; i < m; i++) {
    // A stride above n skips the rest of each stored row: with stride 5, line i = 2 starts at
    // element 11.
    std::int64_t row = static_cast<std::int64_t>(stride) * i;
    for (int j = 1; j <= n; j++) out.num(format, A[row + j]);
    out.nl();
  }
  return out.status();
}

int fmat_write2(const double* A, const double* B, int m, int na, int nb, std::FILE* stream,
                const char* format) {
  Out out{stream};
  for (int i = 1; i <= m; i++) {
    // Each matrix has its own row offset because their widths may differ.
    std::int64_t ra = static_cast<std::int64_t>(i - 1) * na;
    std::int64_t rb = static_cast<std::int64_t>(i - 1) * nb;
    for (int j = 1; j <= na; j++) out.num(format, A[ra + j]);
    for (int j = 1; j <= nb; j++) out.num(format, B[rb + j]);
    out.nl();
  }
  return out.status();
}

int fsym_write(std::FILE* stream, int layout, const char* format, int n, const double* P) {
  Out out{stream};
  switch (layout) {
    case 1:
      for (int i = 1; i <= n; i++) {
        // Columns right of the diagonal rely on packed_pos to fetch the mirrored element.
        for (int k = 1; k <= n; k++) out.num(format, P[packed_pos(i, k)]);
        out.nl();
      }
      break;
    case 2:
    case 3:
      for (int i = 1; i <= n; i++) {
        // In layout 2 the first row contributes nothing: n = 3 writes (2,1), (3,1) and (3,2),
        // while layout 3 writes six lines.
        int last = layout == 2 ? i - 1 : i;
        for (int k = 1; k <= last; k++) {
          out.num(format, P[packed_pos(i, k)]);
          out.nl();
        }
      }
      break;
    case 4:
      for (int i = 1; i <= n; i++)
        for (int k = 1; k <= n; k++) {
          out.num(format, P[packed_pos(i, k)]);
          out.nl();
        }
      break;
    default:
      for (int i = 1; i <= n; i++) {
        for (int k = 1; k <= i; k++) out.num(format, P[packed_pos(i, k)]);
        out.nl();
      }
      break;
  }
  return out.status();
}
