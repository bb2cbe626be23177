// Text scanners of the command parameter parser.
#include "core/scan.h"
#include "data/vartab.h"
#include <cstring>

// Returns the bracket's kind, 0 to 3, which callers use as an index into their depth arrays, or -1
// for any other character. In that case *opener is left as it was, so it may be read only after
// the result has been checked.
static int bracket_kind(char c, bool* opener) {
  switch (c) {
    case '(': *opener = true; return 0;
    case ')': *opener = false; return 0;
    case '[': *opener = true; return 1;
    case ']': *opener = false; return 1;
    case '{': *opener = true; return 2;
    case '}': *opener = false; return 2;
    case '<': *opener = true; return 3;
    case '>': *opener = false; return 3;
    default: return -1;
  }
}

const char* skip_blanks(const char* p) {
  while (*p == ' ' || *p == '\t') p++;
  return p;
}

const char* skip_toblank(const char* p) {
  while (*p && *p != ' ' && *p != '\t') p++;
  return p;
}

const char* skip_word(const char* p) { return skip_blanks(skip_toblank(p)); }

// A sign with no digits after it is still skipped.
const char* skip_int(const char* p) {
  if (*p == '+' || *p == '-') p++;
  while (*p >= '0' && *p <= '9') p++;
  return p;
}

// Takes the whole run of number characters without checking its form: "1e-5" is one run, and so is
// "1-2".
const char* skip_num(const char* p) {
  while ((*p >= '0' && *p <= '9') || *p == '.' || *p == '+' || *p == '-' || *p == 'e' ||
         *p == 'E')
    p++;
  return p;
}

// Stops at a comma outside (), [] and <>, or at a closer of these with no opener since p, so
// "a(1,2),b" ends at the second comma.
const char* skip_value(const char* p) {
  int depth[4] = {0, 0, 0, 0};
  for (; *p; p++) {
    bool opener = false;
    int k = bracket_kind(*p, &opener);
    if (k == 2) continue;  // braces are not counted
    if (k >= 0) {
      if (opener) {
        depth[k]++;
      } else if (depth[k] == 0) {
        return p;
      } else {
        depth[k]--;
      }
    } else if (*p == ',' && depth[0] == 0 && depth[1] == 0 && depth[3] == 0) {
      return p;
    }
  }
  return p;
}

// The matching closer of the group at p, or nullptr when there is none.
static const char* group_end(const char* p) {
  bool opener = false;
  int kind = bracket_kind(*p, &opener);
  if (kind < 0 || !opener) return nullptr;
  int depth[4] = {0, 0, 0, 0};
  for (const char* q = p; *q; q++) {
    int k = bracket_kind(*q, &opener);
    if (k < 0) continue;
    // Kinds are counted apart and only the first one decides the end: in "([)" the group closes at
    // ')' although '[' is still open.
    depth[k] += opener ? 1 : -1;
    if (k == kind && depth[k] == 0) return q;
  }
  return nullptr;
}

const char* skip_group(const char* p) {
  bool opener = false;
  int kind = bracket_kind(*p, &opener);
  if (kind < 0 || !opener) return p;
  const char* e = group_end(p);
  if (e) return e + 1;
  // An unclosed group runs to the end of the text.
  return p + std::strlen(p);
}

// *closed is 0 both for an unclosed group and when p is not at an opener; in the latter case p
// comes back unchanged.
const char* skip_group_closed(const char* p, int* closed) {
  const char* q = skip_group(p);
  *closed = group_end(p) != nullptr ? 1 : 0;
  return q;
}

bool group_closed(const char* p) { return group_end(p) != nullptr; }

// Commas inside a group don't end the item, since skip_group jumps the group whole.
const char* skip_item(const char* p) {
  while (*p && *p != ',' && *p != ')') {
    bool opener = false;
    if (bracket_kind(*p, &opener) >= 0 && opener)
      p = skip_group(p);
    else
      p++;
  }
  return p;
}

const char* skip_item0(const char* p) {
  while (*p && *p != ',' && *p != ')') p++;
  return p;
}

// One depth serves all three bracket kinds, and '<' and '>' are ordinary characters here, unlike
// in skip_value.
const char* skip_expr(const char* p) {
  int depth = 0;
  for (; *p; p++) {
    char c = *p;
    if (c == '(' || c == '[' || c == '{') {
      depth++;
    } else if (c == ']' || c == '}') {
      if (depth > 0) depth--;
    } else if (c == ')') {
      if (depth == 0) return p;
      depth--;
    } else if (c == ',' && depth == 0) {
      return p;
    }
  }
  return p;
}

const char* skip_defitem(const char* p) {
  const char* q = p;
  // At most two characters may stand before the '('.
  for (int i = 0; i < 2 && *q && *q != '('; i++) q++;
  if (*q == '(') q = skip_group(q);
  if (*q != '=') return q;
  q++;
  // A lone 1 (the constant term only).
  if (q[0] == '1' && (q[1] == ',' || q[1] == ')' || q[1] == '\0')) return q + 1;
  for (;;) {
    int n = vt_namelen(q);
    if (n == 0) break;
    q += n;
    // The character between two names is passed only when another name starts right after it;
    // otherwise q stays on it.
    if (*q && vt_namelen(q + 1) > 0)
      q++;
    else
      break;
  }
  return q;
}

// buf must hold 121 characters; longer names are cut at 120. Returns 0 for an empty name.
int copy_name120(char* buf, const char* name) {
  int n = 0;
  while (n < 120 && name[n]) {
    buf[n] = name[n];
    n++;
  }
  buf[n] = '\0';
  return n > 0 ? 1 : 0;
}

const char* line_content(const char* p) {
  while (*p == ' ') p++;
  switch (*p) {
    case '\0': case '#': case '*': case ';': case '\n': case '\r': return nullptr;
    default: return p;
  }
}

// Unlike line_content, counts lines starting with '*' or ';' as content.
int line_hascontent(const char* p) {
  while (*p == ' ') p++;
  switch (*p) {
    case '\0': case '#': case '\n': case '\r': return 0;
    default: return 1;
  }
}
