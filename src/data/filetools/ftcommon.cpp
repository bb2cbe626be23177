// Text-file tools: the line reader, the range reader and the check that no
// output file is also an input, shared by the tools.
#include "data/filetools/filetools.h"
#include "core/infile.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/scan.h"
#include <sys/stat.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

std::int64_t ft_getline(std::FILE* fp, BookedVec<char>& buf) {
  if (buf.size() < 256 && !buf.resize(256)) return -2;
  std::size_t n = 0;
  char* d = buf.data();
  std::size_t cap = buf.size();
  constexpr std::size_t max = static_cast<std::size_t>(FILE_MAXLINE);
  for (;;) {
    int c = getc_unlocked(fp);
    if (c == EOF) {
      if (std::ferror(fp)) return -1;
      break;
    }
    if (n + 2 > cap) {
      // The buffer grows to hold a line of the longest length, its line
      // end and the terminator, and no further.
      if (cap >= max + 2) return -3;
      if (!buf.resize(cap * 2 >= max ? max + 2 : cap * 2)) return -2;
      d = buf.data();
      cap = buf.size();
    }
    d[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (n > max && d[n - 1] != '\n') return -3;
  d[n] = '\0';
  return static_cast<std::int64_t>(n);
}

std::int64_t ft_readline(std::FILE* fp, BookedVec<char>& buf, const char* name, std::int64_t line) {
  std::int64_t r = ft_getline(fp, buf);
  if (r == -1) ft_readerr(name);
  if (r == -2) err_report(ERR_NOMEM, 1);
  if (r == -3) file_toolong(line, name);
  return r < 0 ? -1 : r;
}

std::int64_t ft_textlen(const char* s, std::int64_t n) {
  while (n > 0 && (s[n - 1] == '\n' || s[n - 1] == '\r')) n--;
  return n;
}

void ft_toolong(std::int64_t rec, const char* name, int len) {
  msg_print("Error: record %lld of %s is longer than %d characters.\n", static_cast<long long>(rec),
            name, len);
}

void ft_readerr(const char* name) { msg_print("Error: read error in file %s.\n", name); }

namespace {

// Two names of one file: the same file on disk when both exist, else the
// same text.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return a == b;
}

}  // namespace

int ft_outnotin(const char* text, bool rhs_out) {
  std::vector<std::string> in, out;
  const char* p = text;
  if (*p == '(') {
    const char* end = skip_group(p);
    p++;
    while (p < end && *p && *p != ')') {
      const char* e = skip_item(p);
      std::string item(p, static_cast<std::size_t>(e - p));
      auto value = [&](const char* key) -> bool {
        std::size_t k = std::strlen(key);
        return item.compare(0, k, key) == 0;
      };
      if (value("df=")) out.push_back(item.substr(3));
      else if (value("if1=") || value("if2=")) in.push_back(item.substr(4));
      else if (value("if=")) in.push_back(item.substr(3));
      else if (value("if(keep)=") || value("if(drop)=")) in.push_back(item.substr(9));
      else {
        // Merge files: name[a,b,c,d], the first one after "mf=".
        std::string s = value("mf=") ? item.substr(3) : item;
        std::size_t br = s.find('[');
        if (br != std::string::npos && br > 0 && s.find('=') == std::string::npos)
          in.push_back(s.substr(0, br));
      }
      p = *e == ',' ? e + 1 : e;
    }
    p = end;
  }
  if (*p == '=' && p[1]) (rhs_out ? out : in).push_back(std::string(p + 1));
  for (const std::string& o : out)
    for (const std::string& i : in)
      if (same_file(o, i)) {
        msg_print("Error: output file %s is also an input file.\n", o.c_str());
        return -1;
      }
  return 0;
}
