// On-line help: indexing of nuq.hlp, key look-up with wildcards, and the
// pager.  Help output goes directly to standard output, never silenced.
#include "core/help.h"
#include "core/mem.h"
#include "core/msg.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

namespace {
// Size of both index tables, which do not grow; hlp_open stops indexing when they are full.
constexpr int HLP_MAXKEYS = 2000;
// The buffers hold two bytes more, for the newline and the terminating null, so a line of 200
// characters still fits in one read.
constexpr int HLP_LINE = 200;
const char* const HLP_FILE = "nuq.hlp";

// Stays open after indexing, because hlp_show seeks in it for the text of an entry.
std::FILE* hlp_fp = nullptr;
bool hlp_found = false;
bool hlp_indexed = false;
// Runs parallel to hlp_off: key i begins at file offset hlp_off[i], and the first hlp_n slots are
// in use. The key texts are owned here and freed by hlp_tables.
char** hlp_key = nullptr;
long* hlp_off = nullptr;
int hlp_n = 0;
int hlp_keymax = 0;
// The last key asked for, cut to 80 characters, which "." repeats.
char hlp_prev[81] = "";
}  // namespace

// Works in place because the write position never passes the read position. "  Rate   Model "
// becomes "rate model". Only spaces are folded; a tab stays in the key.
void hlp_normkey(char* key) {
  char* w = key;
  const char* r = key;
  while (*r == ' ') r++;
  bool blank = false;
  for (; *r && *r != '\r' && *r != '\n'; r++) {
    if (*r == ' ') {
      blank = true;
      continue;
    }
    // A blank is written only once another character follows it, which is how trailing blanks
    // disappear.
    if (blank && w != key) *w++ = ' ';
    blank = false;
    *w++ = static_cast<char>(std::tolower(static_cast<unsigned char>(*r)));
  }
  *w = '\0';
}

// Frees existing tables in both modes, so allocating twice starts afresh without leaking. The
// memory account must take back exactly what was booked, hence the lengths are measured before the
// texts are freed.
int hlp_tables(int mode) {
  if (hlp_key) {
    for (int i = 0; i < hlp_n; i++) {
      mem_account(-static_cast<std::int64_t>(std::strlen(hlp_key[i]) + 1), 1);
      std::free(hlp_key[i]);
    }
    std::free(hlp_key);
    std::free(hlp_off);
    mem_account(-HLP_MAXKEYS, sizeof(char*));
    mem_account(-HLP_MAXKEYS, sizeof(long));
    hlp_key = nullptr;
    hlp_off = nullptr;
  }
  hlp_n = 0;
  hlp_keymax = 0;
  if (mode == 0) return 0;
  hlp_key = static_cast<char**>(std::calloc(HLP_MAXKEYS, sizeof(char*)));
  hlp_off = static_cast<long*>(std::calloc(HLP_MAXKEYS, sizeof(long)));
  if (!hlp_key || !hlp_off) {
    // Either allocation may have succeeded, so both pointers are freed; nothing has been booked in
    // the memory account yet.
    std::free(hlp_key);
    std::free(hlp_off);
    hlp_key = nullptr;
    hlp_off = nullptr;
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  mem_account(HLP_MAXKEYS, sizeof(char*));
  mem_account(HLP_MAXKEYS, sizeof(long));
  return 0;
}

// The help file in the current directory, else along PATH, else beside the
// program (where the build and the installation put it).
static std::FILE* hlp_find() {
  std::FILE* fp = std::fopen(HLP_FILE, "r");
  if (fp) return fp;
  if (const char* path = std::getenv("PATH")) {
    std::string p(path);
    std::size_t start = 0;
    // For "/a:/b" the pieces are "/a" (start 0, end 2) and "/b" (start 3, end 5); start then
    // becomes 6, past the size of 5, and the loop ends.
    while (start <= p.size()) {
      std::size_t end = p.find(':', start);
      if (end == std::string::npos) end = p.size();
      std::string dir = p.substr(start, end - start);
      // Empty parts of PATH are skipped; the current directory has already been tried.
      if (!dir.empty()) {
        std::string name = dir + "/" + HLP_FILE;
        fp = std::fopen(name.c_str(), "r");
        if (fp) return fp;
      }
      start = end + 1;
    }
  }
  // With an error code, a link that cannot be read yields "not found" instead of an exception.
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return nullptr;
  return std::fopen((exe.parent_path() / HLP_FILE).c_str(), "r");
}

// Closing copes with a half-finished opening, so the failure paths below simply call it with mode
// 0.
int hlp_open(int mode) {
  if (mode == 0) {
    if (hlp_fp) std::fclose(hlp_fp);
    hlp_fp = nullptr;
    hlp_tables(0);
    hlp_indexed = false;
    return 0;
  }
  hlp_fp = hlp_find();
  if (!hlp_fp) {
    out_direct("Error: can't find help file: %s.\n", HLP_FILE);
    hlp_open(0);
    return -1;
  }
  hlp_found = true;
  if (hlp_tables(1) != 0) {
    hlp_open(0);
    return -1;
  }
  char line[HLP_LINE + 2];
  for (;;) {
    // Taken before the read, so the stored offset points at the "##" line itself.
    long off = std::ftell(hlp_fp);
    if (!std::fgets(line, sizeof line, hlp_fp)) break;
    bool whole = std::strchr(line, '\n') != nullptr;
    if (line[0] == '#' && line[1] == '#') {
      hlp_normkey(line + 2);
      const char* k = line + 2;
      if (*k) {
        if (hlp_n >= HLP_MAXKEYS) {
          out_direct("Warning: exceeded max number of doc key words (%d).\n", HLP_MAXKEYS);
          // The keys indexed so far stay usable; this is not treated as a failure.
          break;
        }
        std::size_t len = std::strlen(k);
        char* copy = static_cast<char*>(std::malloc(len + 1));
        if (!copy) {
          err_report(ERR_NOMEM, 1);
          hlp_open(0);
          return -1;
        }
        std::memcpy(copy, k, len + 1);
        mem_account(static_cast<std::int64_t>(len) + 1, 1);
        hlp_key[hlp_n] = copy;
        hlp_off[hlp_n] = off;
        hlp_n++;
        if (static_cast<int>(len) > hlp_keymax) hlp_keymax = static_cast<int>(len);
      }
    }
    // The rest of an over-long line is no line of its own.
    while (!whole) {
      if (!std::fgets(line, sizeof line, hlp_fp)) break;
      whole = std::strchr(line, '\n') != nullptr;
    }
  }
  hlp_indexed = true;
  return 0;
}

// Only the latest "*" needs retrying. For "*ab" and "aab" the first try fails at the second "a";
// the star then absorbs one character and "ab" matches the rest.
int hlp_wild(const char* pattern, const char* key) {
  // Iterative match with back-tracking to the last "*".
  const char* p = pattern;
  const char* k = key;
  const char* star = nullptr;
  const char* mark = nullptr;
  while (*k) {
    if (*p == '?' || (*p && *p != '*' && *p == *k)) {
      p++;
      k++;
    } else if (*p == '*') {
      star = p++;
      mark = k;
    } else if (star) {
      p = star + 1;
      k = ++mark;
    } else {
      return 0;
    }
  }
  while (*p == '*') p++;
  return *p == '\0';
}

// The pager waits for keys only when someone reads the screen and types at
// the keyboard; with input or output redirected, the keys would be taken from
// the commands that follow, so the whole text is printed.
static bool hlp_paging() { return isatty(0) && isatty(1); }

// The whole input line is consumed but its first character decides, so "quit" works like "q" and
// leaves nothing for the next prompt.
int hlp_pagekey() {
  out_direct(" ");
  std::fflush(stdout);
  int c = std::fgetc(stdin);
  if (c == EOF) return 0;
  int first = c;
  while (c != '\n' && c != EOF) c = std::fgetc(stdin);
  if (first == '\n') return 1;
  if (first == '-') return -1;
  if (first == 'q') return 0;
  return 2;
}

// Prints nothing for zero or one hit, leaving those cases to help. The count returned is complete
// even when the listing is broken off.
int hlp_match(const char* pattern) {
  std::vector<int> hits;
  for (int i = 0; i < hlp_n; i++)
    if (hlp_wild(pattern, hlp_key[i])) hits.push_back(i);
  int n = static_cast<int>(hits.size());
  if (n <= 1) return n;
  int len = 0;
  for (int i : hits) len = std::max(len, static_cast<int>(std::strlen(hlp_key[i])));
  // A column takes the longest key plus two blanks: with 11 characters, 78 / 13 gives 6 keys per
  // line. Very long keys would give 0, hence the minimum of 1.
  int per = 78 / (len + 2);
  if (per < 1) per = 1;
  int lines = 0;
  int page = 24;
  for (int j = 0; j < n; j++) {
    out_direct("%-*s ", len + 1, hlp_key[hits[j]]);
    if ((j + 1) % per == 0 || j == n - 1) {
      out_direct("\n");
      lines++;
      if (lines == page && j < n - 1 && hlp_paging()) {
        int k = hlp_pagekey();
        if (k == 0) break;
        page = lines + (k == 1 ? 1 : 24);
      }
    }
  }
  return n;
}

// Shows the entry whose first key is index i.
static void hlp_show(int i) {
  std::vector<std::string> text;
  std::fseek(hlp_fp, hlp_off[i], SEEK_SET);
  char line[HLP_LINE + 2];
  // Several "##" lines may head the same text. They are skipped until text begins; after that the
  // next "##" line ends the entry.
  bool in_keys = true;
  while (std::fgets(line, sizeof line, hlp_fp)) {
    bool whole = std::strchr(line, '\n') != nullptr;
    bool key = line[0] == '#' && line[1] == '#';
    bool comment = line[0] == '#' && !key;
    if (in_keys && (key || comment)) {
    } else if (key) {
      break;
    } else if (!comment) {
      in_keys = false;
      std::string s(line);
      while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
      text.push_back(s.empty() ? " " : s);
    }
    while (!whole) {
      if (!std::fgets(line, sizeof line, hlp_fp)) break;
      whole = std::strchr(line, '\n') != nullptr;
    }
  }
  prt_nchar('-', 76, 1);
  constexpr int PAGE = 23;
  int pos = 0;
  int n = static_cast<int>(text.size());
  int shown = 0;
  int page = PAGE;
  const bool paging = hlp_paging();
  while (pos < n) {
    const std::string& s = text[pos++];
    shown++;
    // The last line of a page is held back and printed without a newline, so that the pager's
    // prompt shares its row. The very last line of the text needs no prompt.
    if (!paging || shown < page || pos == n) {
      out_direct("%s\n", s.c_str());
      continue;
    }
    out_direct("%-74s", s.c_str());
    int k = hlp_pagekey();
    if (k == 0) return;
    if (k == 1) {
      page = shown + 1;
    } else if (k == -1) {
      // Goes back two pages of 23 lines and one more: at pos 69 the display resumes at index 22,
      // and near the start it resumes at 0.
      pos = std::max(0, pos - 47);
      out_direct("\n");
      prt_nchar('-', 76, 1);
      shown = 0;
      page = PAGE;
    } else {
      page = shown + PAGE;
    }
  }
}

// Opens and indexes the help file on first use, then tries the key as given and, failing that, as
// a prefix. One hit is shown, several are listed by hlp_match; no hit is still a success.
int help(const char* key) {
  if (!hlp_indexed) {
    if (hlp_open(1) != 0) return -1;
    out_direct("Initialization of help, found %d key words.\n", hlp_n);
    hlp_prev[0] = '\0';
  }
  std::string k(key ? key : "");
  std::vector<char> buf(k.begin(), k.end());
  buf.push_back('\0');
  hlp_normkey(buf.data());
  std::string nk(buf.data());
  if (nk == ".") {
    nk = hlp_prev[0] ? hlp_prev : "help";
  } else if (nk.empty()) {
    nk = "help";
  } else {
    // Stored before the search and without the added "*", so "." repeats the request even if it
    // found nothing.
    std::snprintf(hlp_prev, sizeof hlp_prev, "%.80s", nk.c_str());
  }
  int n = hlp_match(nk.c_str());
  if (n == 0) {
    // "rat" becomes "rat*" and so finds "rate"; the message below removes the star again.
    nk += "*";
    n = hlp_match(nk.c_str());
  }
  if (n == 0) {
    out_direct("No matching entry for: %s\n", nk.substr(0, nk.size() - 1).c_str());
    return 0;
  }
  if (n == 1) {
    // hlp_match returns just a count, so the single hit is searched again for its index.
    for (int i = 0; i < hlp_n; i++) {
      if (hlp_wild(nk.c_str(), hlp_key[i])) {
        hlp_show(i);
        break;
      }
    }
  }
  return 0;
}
