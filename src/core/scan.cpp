// Scanning helpers of the command parameter parser.
#include "core/scan.h"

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

const char* skip_group(const char* p) {
  int closed = 0;
  return skip_group_closed(p, &closed);
}

const char* skip_group_closed(const char* p, int* closed) {
  *closed = 0;
  bool opener = false;
  int kind = bracket_kind(*p, &opener);
  if (kind < 0 || !opener) return p;
  int depth[4] = {0, 0, 0, 0};
  for (const char* q = p; *q; q++) {
    int k = bracket_kind(*q, &opener);
    if (k < 0) continue;
    depth[k] += opener ? 1 : -1;
    if (k == kind && depth[k] == 0) {
      *closed = 1;
      return q + 1;
    }
  }
  const char* e = p;
  while (*e) e++;
  return e;
}
