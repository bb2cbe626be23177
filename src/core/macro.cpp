// Macros: definition, listing, deletion and expansion of macro calls.
// A call opens a macro level; its body's commands are built one by one in
// the command buffer, with $n replaced by argument n, and run through
// cmd_exec, so a body may hold any command, loops and other macro calls.
#include "core/macro.h"
#include "core/cmd.h"
#include "core/control.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/scan.h"
#include "core/shared.h"
#include "matrix/mxtab.h"
#include <cstdlib>
#include <cstring>
#include <string>

// Keeps macros as parallel tables indexed by slot and runs a call by building each body command in
// cmdbuf and passing it to cmd_exec. macrodef checks a whole definition before it fills the next
// slot. mac_expand finds the slot, has split_args store the call's texts in t_arg, and then
// alternates body_cmd_end, build_cmd and cmd_exec until the body ends or a command returns
// nonzero. Memory is booked with mem_account when a string enters a table and unbooked by the same
// size when it is freed.
int mac_n = 0;
int mac_namemax = 0;
int mac_level = 0;
int currmac = -1;

namespace {

// The name, body and argument count of one macro share an index. The strings are malloc copies
// owned by the table until macroclear frees them.
char* t_name[MAC_MAX];
char* t_body[MAC_MAX];
short t_nargs[MAC_MAX];
// Argument texts of the current call, index 1 ... 100; nullptr = absent.
char* t_arg[MAC_MAXARG + 1];
bool defined_once = false;

// Only allocates and copies; the caller books the n + 1 bytes itself once the copy has succeeded.
// The source need not be terminated at n.
char* dup_booked(const char* p, std::size_t n) {
  char* s = static_cast<char*>(std::malloc(n + 1));
  if (!s) return nullptr;
  std::memcpy(s, p, n);
  s[n] = '\0';
  return s;
}

// Recomputes the booked size from the text, which matches the e - s + 1 booked in split_args. The
// entry is reset to null, so it reads as absent and a second call does nothing.
void arg_free(int i) {
  if (!t_arg[i]) return;
  mem_account(-static_cast<std::int64_t>(std::strlen(t_arg[i]) + 1), 1);
  std::free(t_arg[i]);
  t_arg[i] = nullptr;
}

// Reads "$n" at p (p[0] == '$'): n when a non-negative integer follows,
// -1 for a negative one, -2 when no integer follows; *end behind it.
int dollar_number(const char* p, const char** end) {
  const char* q = p + 1;
  bool neg = false;
  if (*q == '-') {
    neg = true;
    q++;
  }
  if (*q < '0' || *q > '9') {
    *end = p + 1;
    return -2;
  }
  long v = 0;
  while (*q >= '0' && *q <= '9') {
    // Digits beyond this limit are consumed but no longer added, so the value cannot overflow:
    // "$12345678" yields 1234567, still far above MAC_MAXARG.
    if (v < 1000000) v = v * 10 + (*q - '0');
    q++;
  }
  *end = q;
  if (neg) return -1;
  return static_cast<int>(v);
}

// The end of the body command starting at p: the next ';' outside braces,
// or the end of the body.
const char* body_cmd_end(const char* p) {
  // In "a={1;2};b" the first ';' is at depth 1 and is passed over, the second ends the command. A
  // surplus '}' makes the depth negative, which still counts as outside.
  int depth = 0;
  for (; *p; p++) {
    if (*p == '{') depth++;
    else if (*p == '}') depth--;
    else if (*p == ';' && depth <= 0) break;
  }
  return p;
}

}  // namespace

// These accessors return the table's own strings, valid until macroclear; an unused slot gives ""
// or 0, not null.
const char* mac_name(int k) { return k >= 0 && k < mac_n ? t_name[k] : ""; }
const char* mac_body(int k) { return k >= 0 && k < mac_n ? t_body[k] : ""; }
int mac_nargs(int k) { return k >= 0 && k < mac_n ? t_nargs[k] : 0; }

void mac_error(const char* text, int kind) {
  if (kind == 0) {
    msg_print("Error: exceeded maximal number of macro arguments.\n");
    return;
  }
  msg_print("%s", kind == 1 ? "Syntax error: " : "Error in macro definition: ");
  msg_print("%.30s", text);
  if (std::strlen(text) > 30) msg_print(" ...");
  msg_print("\n\n");
}

// Compares the lengths first, so a name that is merely the beginning of another does not match.
// The name need not be terminated, which lets callers point into a command.
int mac_find(const char* name, int len) {
  if (len < 0) return -1;
  for (int k = 0; k < mac_n; k++)
    if (std::strlen(t_name[k]) == static_cast<std::size_t>(len) &&
        std::strncmp(t_name[k], name, static_cast<std::size_t>(len)) == 0)
      return k;
  return -1;
}

// All checks and both copies come before the first write to the tables, so a refused definition
// leaves the existing macros as they were.
int macrodef() {
  if (!defined_once) {
    for (int i = 1; i <= MAC_MAXARG; i++) arg_free(i);
    defined_once = true;
  }
  if (cmd_echo(2) != 0) return -1;
  msg_print("New macro definition. Current memory: %lld bytes.\n",
            static_cast<long long>(mem_current));
  if (mac_n >= MAC_MAX) {
    msg_print("Error: exceeded max number of macro definitions.\n");
    return -1;
  }
  const char* cmd = cmdbuf;
  const char* p = cmd + std::strlen("macrodef");
  if (*p != '(') {
    mac_error(cmd, 2);
    return -1;
  }
  const char* name = p + 1;
  const char* ne = skip_item(name);
  // The tests run left to right, so ne[1] and ne[2] are read only when the characters before them
  // matched and the text cannot have ended yet.
  if (*ne != ')' || ne == name || ne[1] != '=' || ne[2] != '{') {
    mac_error(cmd, 2);
    return -1;
  }
  int namelen = static_cast<int>(ne - name);
  if (mac_find(name, namelen) >= 0) {
    msg_print("Error: macro name %.*s already used.\n", namelen, name);
    return -1;
  }
  const char* open = ne + 2;
  int closed = 0;
  const char* after = skip_group_closed(open, &closed);
  // The length test refuses an empty body: for "{}" after - open is 2, while a body of one
  // character gives 3.
  if (!closed || after[-1] != '}' || after - open <= 2) {
    mac_error(cmd, 2);
    return -1;
  }
  const char* body = open + 1;
  std::size_t bodylen = static_cast<std::size_t>(after - 1 - body);

  // Argument references: numbers 1 ... 100, contiguous from 1.
  bool used[MAC_MAXARG + 1] = {};
  int maxarg = 0;
  for (const char* q = body; q < body + bodylen;) {
    if (*q != '$') {
      q++;
      continue;
    }
    const char* e;
    int n = dollar_number(q, &e);
    q = e;
    // A '$' without a number, or with a negative one, is ordinary body text and build_cmd copies
    // it unchanged.
    if (n == -1 || n == -2) continue;
    if (n == 0 || n > MAC_MAXARG) {
      mac_error(cmd, 2);
      msg_print("Range of arguments is: $1 - $%d\n", MAC_MAXARG);
      return -1;
    }
    used[n] = true;
    if (n > maxarg) maxarg = n;
  }
  // A body using $1 and $3 has maxarg 3 but used[2] unset and is refused. Thus maxarg is also the
  // number of arguments, and 0 when there are no references.
  for (int i = 1; i <= maxarg; i++)
    if (!used[i]) {
      mac_error(cmd, 2);
      msg_print("Argument numbers should be contiguous.\n");
      return -1;
    }

  char* nm = dup_booked(name, static_cast<std::size_t>(namelen));
  char* bd = nm ? dup_booked(body, bodylen) : nullptr;
  if (!nm || !bd) {
    // Only the name can be allocated here, since a failed body copy is null; free accepts null.
    std::free(nm);
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  // Must equal what macroclear subtracts: name "ab" with body "x=1" books 3 + 4 = 7 bytes, and
  // there 2 + 3 + 2 gives 7 again.
  mem_account(static_cast<std::int64_t>(namelen) + 1 + static_cast<std::int64_t>(bodylen) + 1, 1);
  t_name[mac_n] = nm;
  t_body[mac_n] = bd;
  t_nargs[mac_n] = static_cast<short>(maxarg);
  mac_n++;
  if (namelen > mac_namemax) mac_namemax = namelen;
  msg_print("Added new macro: %s\n", nm);
  return 0;
}

int macrolist() {
  msg_print("Currently defined macros: ");
  if (mac_n == 0) {
    msg_print("none\n");
    return 0;
  }
  msg_print("\n");
  for (int k = 0; k < mac_n; k++) {
    msg_print("%3d  %s", k + 1, t_name[k]);
    int width = static_cast<int>(std::strlen(t_name[k]));
    if (t_nargs[k] > 0) {
      char mark[16];
      int n = std::snprintf(mark, sizeof mark, "($%d)", t_nargs[k]);
      msg_print("%s", mark);
      width += n;
    }
    // Pads name and mark to a common column so that the bodies line up: with a longest name of 6,
    // "abcd($2)" fills 8 of 11 columns and gets 3 blanks.
    for (; width < mac_namemax + 5; width++) msg_print(" ");
    msg_print(" [%.50s", t_body[k]);
    if (std::strlen(t_body[k]) > 50) msg_print(" ...");
    msg_print("]\n");
  }
  return 0;
}

// May run from inside a macro body, because mac_expand works on its own copies of name and body.
// Prints nothing when the table is empty.
int macroclear() {
  if (mac_n == 0) return 0;
  int n = mac_n;
  for (int k = 0; k < mac_n; k++) {
    mem_account(-static_cast<std::int64_t>(std::strlen(t_name[k]) + std::strlen(t_body[k]) + 2), 1);
    std::free(t_name[k]);
    std::free(t_body[k]);
    t_name[k] = t_body[k] = nullptr;
    t_nargs[k] = 0;
  }
  mac_n = 0;
  mac_namemax = 0;
  msg_print("Deleted %d macro definition(s). Current memory: %lld bytes.\n", n,
            static_cast<long long>(mem_current));
  return 0;
}

namespace {

// Splits the argument text [p, end) at ',' and ')' outside brackets into
// arguments *count+1, ...; false after more than 100.
bool split_args(const char* p, const char* end, int* count, const char* call) {
  if (p >= end) return true;
  // skip_item receives no end pointer, so the range is copied to put a terminator where it ends.
  std::string part(p, static_cast<std::size_t>(end - p));
  const char* s = part.c_str();
  for (;;) {
    const char* e = skip_item(s);
    // Tested before the count is raised, which keeps the index within t_arg.
    if (*count >= MAC_MAXARG) {
      mac_error(call, 0);
      return false;
    }
    int i = ++*count;
    arg_free(i);
    // An empty item still takes a number but stays null: "1,,3" sets $1 and $3 and leaves $2
    // absent.
    if (e > s) {
      t_arg[i] = dup_booked(s, static_cast<std::size_t>(e - s));
      if (!t_arg[i]) {
        err_report(ERR_NOMEM, 1);
        return false;
      }
      mem_account(e - s + 1, 1);
    }
    if (!*e) break;
    s = e + 1;
    // A separator at the very end opens no further argument, so "1," counts as one.
    if (!*s) break;
  }
  return true;
}

// Builds one body command [p, end) in the command buffer; -1 when it would
// not fit.
int build_cmd(const char* p, const char* end) {
  // The limit stays below cblen, leaving room for the terminator; the comparison keeps a small
  // cblen from wrapping to a huge unsigned value.
  const std::size_t limit = static_cast<std::size_t>(cblen > 10 ? cblen - 10 : 0);
  std::size_t n = 0;
  bool quote = false;
  auto put = [&](const char* s, std::size_t len) {
    if (n + len > limit) return false;
    std::memcpy(cmdbuf + n, s, len);
    n += len;
    return true;
  };
  while (p < end) {
    char c = *p;
    // Backquotes are dropped and switch substitution off and on, so "`$1`" comes out as the text
    // $1. The state starts anew with each command.
    if (c == '`') {
      quote = !quote;
      p++;
      continue;
    }
    if (c == '$' && !quote) {
      const char* e;
      int k = dollar_number(p, &e);
      if (k >= 1 && k <= MAC_MAXARG && e <= end) {
        // An absent argument is replaced by nothing: "y=$1+$2" called with only 3 becomes "y=3+".
        if (t_arg[k] && !put(t_arg[k], std::strlen(t_arg[k]))) {
          cmdbuf[n] = '\0';
          return -1;
        }
        p = e;
        continue;
      }
    }
    if (!put(p, 1)) {
      cmdbuf[n] = '\0';
      return -1;
    }
    p++;
  }
  cmdbuf[n] = '\0';
  return 0;
}

}  // namespace

// Every exit goes through done, so the level raised here is lowered again and the arguments are
// released whatever the result.
int mac_expand(char* text) {
  mac_level++;
  const char* call = text;
  bool listing = false;
  if (std::strncmp(call, "expand:", 7) == 0 || std::strncmp(call, "expand=", 7) == 0) {
    call += 7;
    listing = true;
  }
  const std::size_t namelen = std::strcspn(call, "(=");
  const int slot = mac_find(call, static_cast<int>(namelen));
  int result = 0;
  int nset = 0;  // argument entries 1 ... nset used by this call
  // The body and name are copied: a body command may delete the macros.
  std::string body, name, calltext;
  if (slot < 0) {
    result = 1;
    goto done;
  }
  // The call itself is replayed through its body's commands.
  if (!listing && replev >= 0) rep_unrecord(text);
  // The copy is what gets parsed and reported from here on, since build_cmd overwrites the command
  // buffer.
  calltext = call;
  if (mac_level > MAC_MAXLEVEL) {
    msg_print("Error: exceeded maximal macro level (%d).\n", MAC_MAXLEVEL);
    result = -1;
    goto done;
  }
  if (silent < 0) {
    msg_print("Macro: %s\n", calltext.c_str());
    msg_print("Execution level: %d\n", mac_level);
    prt_nchar('-', 76, 1);
  }
  {
    const char* p = calltext.c_str() + namelen;
    const char* grp = nullptr;
    const char* grpend = nullptr;
    if (*p == '(') {
      int closed = 0;
      const char* e = skip_group_closed(p, &closed);
      if (!closed || e[-1] != ')' || (*e != '\0' && *e != '=')) {
        mac_error(calltext.c_str(), 1);
        result = -1;
        goto done;
      }
      // Only remembered here, because the values behind '=' are numbered first: "m(3,4)=1,2" gives
      // $1=1, $2=2, $3=3 and $4=4.
      grp = p + 1;
      grpend = e - 1;
      p = e;
    }
    if (*p == '=') {
      if (!split_args(p + 1, p + std::strlen(p), &nset, calltext.c_str())) {
        result = -1;
        goto done;
      }
    }
    if (grp && !split_args(grp, grpend, &nset, calltext.c_str())) {
      result = -1;
      goto done;
    }
  }
  body = t_body[slot];
  name = t_name[slot];
  // Surplus arguments only draw a warning, as no reference uses them; missing ones pass silently
  // and expand to nothing.
  if (nset > t_nargs[slot])
    msg_print("Warning: macro %s has %d argument(s).\n", name.c_str(), t_nargs[slot]);
  currmac = slot;
  if (listing) msg_print("Expansion of macro: %s\n", calltext.c_str());
  for (const char* p = body.c_str(); *p;) {
    if (*p == ';') {
      p++;
      continue;
    }
    const char* e = body_cmd_end(p);
    if (build_cmd(p, e) != 0) {
      err_report(ERR_CMDBUF_FULL, 1);
      result = -1;
      goto done;
    }
    p = e;
    // A command made up only of absent arguments comes out empty and is skipped.
    if (!cmdbuf[0]) continue;
    if (listing) {
      msg_print("> %s\n", cmdbuf);
      continue;
    }
    int r = cmd_exec(cmdbuf);
    if (r != 0) {
      result = r;
      goto done;
    }
  }
  if (listing) {
    prt_nchar('-', 76, 1);
  } else if (silent < 0) {
    msg_print("End of macro: %s\n", name.c_str());
    msg_print("New execution level: %d\n", mac_level - 1);
    prt_nchar('-', 76, 1);
  }
done:
  // split_args raises nset even when it fails midway, so a partly stored list is freed too.
  for (int i = 1; i <= nset; i++) arg_free(i);
  // Has to precede the lowering of mac_level, which is the scope of local( matrices.
  mx_freelocal();
  currmac = -1;
  mac_level--;
  // A failed call abandons the open loops as any failed command does.
  if (result < 0 && replev >= 0) rep_dropall();
  return result;
}
