// Output files: see outfile.h.
#include "core/outfile.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>

// Finds the real file behind an output name and creates the temporary file that can later take its
// place. out_target follows symbolic links one hop at a time and describes what it finds;
// out_tempfile then uses the resolved path, so the temporary file lies in the same directory as
// the target.
OutTarget out_target(const char* path) {
  OutTarget t;
  t.path = path;
  // A chain of links longer than the system follows is left to the open,
  // which refuses it.
  for (int hops = 0; hops < 40; hops++) {
    struct stat st;
    if (lstat(t.path.c_str(), &st) != 0) {
      // A new file (a dangling link makes its target).
      t.replace = errno == ENOENT;
      return t;
    }
    if (S_ISLNK(st.st_mode)) {
      char buf[PATH_MAX];
      ssize_t n = readlink(t.path.c_str(), buf, sizeof buf);
      if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) break;
      std::string to(buf, static_cast<std::size_t>(n));
      // A relative link counts from the directory of the link: a/b pointing to c becomes a/c.
      if (to[0] != '/') {
        std::size_t slash = t.path.rfind('/');
        if (slash != std::string::npos) to = t.path.substr(0, slash + 1) + to;
      }
      t.path = to;
      continue;
    }
    t.exists = true;
    t.regular = S_ISREG(st.st_mode);
    t.mode = st.st_mode & 07777;
    t.replace = t.regular && st.st_nlink == 1 && st.st_uid == geteuid() &&
                faccessat(AT_FDCWD, t.path.c_str(), W_OK, AT_EACCESS) == 0;
    return t;
  }
  t = OutTarget{};
  t.path = path;
  return t;
}

std::FILE* out_tempfile(const OutTarget& t, std::string& tmp, const char* mode) {
  tmp = t.path + ".nuq-XXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) return nullptr;
  mode_t perm;
  if (t.exists) {
    perm = t.mode;
  } else {
    // umask can only be read by setting it, so the old mask is put back at once; mask 022 gives
    // 0644.
    mode_t mask = umask(0);
    umask(mask);
    perm = 0666 & ~mask;
  }
  // mkstemp creates the file for its owner only, hence the explicit permissions.
  if (fchmod(fd, perm) != 0) {
    close(fd);
    unlink(tmp.c_str());
    return nullptr;
  }
  std::FILE* f = fdopen(fd, mode);
  if (!f) {
    close(fd);
    unlink(tmp.c_str());
  }
  return f;
}
