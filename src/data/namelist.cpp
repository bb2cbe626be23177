// Namelists and the commands nlist and clearnl.
#include "data/namelist.h"
#include "core/cmd.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/shared.h"
#include "data/vartab.h"
#include <cstring>
#include <string>

// Keeps named lists of variable slots in parallel arrays indexed by slot, and runs the commands
// that define and remove them. A slot is free exactly when its count in nl_cnt is 0, so searching,
// creating and clearing all turn on that count. nlist and nl_create both fill a slot through
// nl_store and only then raise nl_n, while nl_delete lowers it again, so nl_n stays equal to the
// number of used slots.
int nl_n = 0;

namespace {

char nl_name[NL_MAX][VT_NAMEMAX + 1];
BookedVec<std::int16_t> nl_mem[NL_MAX];
int nl_cnt[NL_MAX];

int nl_freeslot() {
  for (int k = 0; k < NL_MAX; k++)
    if (nl_cnt[k] == 0) return k;
  return -1;
}

void nl_clear(int k) {
  nl_mem[k].release();
  nl_cnt[k] = 0;
  nl_name[k][0] = '\0';
}

// Stores the members of slot k; false when memory runs out.
bool nl_store(int k, const char* name, int count, const std::int16_t* list) {
  // Storage comes first: on failure the name and count of a free slot are unchanged, so it still
  // reads as free.
  if (!nl_mem[k].resize(static_cast<std::size_t>(count))) {
    err_report(ERR_NOMEM, 1);
    return false;
  }
  for (int i = 0; i < count; i++) nl_mem[k][i] = list[i];
  std::snprintf(nl_name[k], sizeof nl_name[k], "%s", name);
  nl_cnt[k] = count;
  return true;
}

}  // namespace

int nl_find(const char* name) {
  for (int k = 0; k < NL_MAX; k++)
    if (nl_cnt[k] > 0 && std::strcmp(nl_name[k], name) == 0) return k;
  return -1;
}

int nl_count(int k) { return k >= 0 && k < NL_MAX ? nl_cnt[k] : 0; }

// The pointer leads into the slot's own storage, so it must not be kept across nl_delete or a new
// definition in that slot.
const std::int16_t* nl_members(int k) {
  return k >= 0 && k < NL_MAX && nl_cnt[k] > 0 ? nl_mem[k].data() : nullptr;
}

const char* nl_getname(int k) { return k >= 0 && k < NL_MAX ? nl_name[k] : ""; }

void nl_delete(int n) {
  if (n == NL_MAX) {
    for (int k = 0; k < NL_MAX; k++) nl_clear(k);
    nl_n = 0;
    return;
  }
  // An unused slot is left alone, as lowering nl_n for it would put the total out of step.
  if (n < 0 || n > NL_MAX || nl_cnt[n] == 0) return;
  nl_clear(n);
  nl_n--;
}

int nl_create(const char* name, int count, const std::int16_t* list) {
  int k = nl_freeslot();
  if (k < 0) {
    msg_print("\nExceeded max number of namelists.\n");
    return -1;
  }
  // k is known to be free here, so clearing it after a failed store loses no existing list.
  if (count <= 0 || !nl_store(k, name, count, list)) {
    nl_clear(k);
    return -1;
  }
  nl_n++;
  msg_print("\nNew namelist: %s = %s", name, vt_getname(list[0]));
  if (count > 1) msg_print(",...,%s", vt_getname(list[count - 1]));
  msg_print("\n");
  return 0;
}

int nlist() {
  if (cmd_echo(0) != 0) {
    cmd_reset();
    return -1;
  }
  int r = -1;
  const char* p = cmdbuf + 6;
  int len = vt_namelen(p);
  char name[VT_NAMEMAX + 1];
  if (std::strncmp(cmdbuf, "nlist(", 6) != 0 || len == 0 || len > VT_NAMEMAX) {
    msg_print("Error: no valid name for namelist.\n");
  } else if (p[len] != '=') {
    msg_print("Error: %s\n", p);
    err_report(ERR_SYNTAX, 1);
  } else {
    std::memcpy(name, p, len);
    name[len] = '\0';
    const char* list = p + len + 1;
    const char* close = std::strchr(list, ')');
    int k = -1;
    if (vt_lookup(name, len) >= 0 || nl_find(name) >= 0) {
      msg_print("Error: name already used.\n");
    } else if ((k = nl_freeslot()) < 0) {
      msg_print("Error: exceeded max number of namelists.\n");
    } else if (!close) {
      msg_print("Error: %s\n", list);
      err_report(ERR_SYNTAX, 1);
    } else {
      std::size_t n = static_cast<std::size_t>(close - list);
      // One trailing comma is dropped: for nlist(NAME=a,b,) the text up to the bracket is a,b,
      // with n = 4, and n becomes 3.
      if (n > 0 && list[n - 1] == ',') n--;
      std::string text(list, n);
      int count = 0, ngroup = 0;
      // This first pass, with room for 0 entries, only counts the members; the second one below
      // fills mem, which has been sized by that count.
      const char* e = vl_scan(text.c_str(), &count, 0, nullptr, &ngroup);
      // A bracket, closed or not, is refused as such.
      if (ngroup > 0) {
        err_report(ERR_VARLIST_BRACKETS, 1);
      } else if (count < 0) {
        msg_print("Error: reference to undefined variable(s).\n");
      } else if (count == 0 || *e != '\0') {
        msg_print("Error: %s\n", text.c_str());
        err_report(ERR_UNDEF_VAR, 1);
      } else {
        BookedVec<std::int16_t> mem;
        if (!mem.resize(static_cast<std::size_t>(count))) {
          err_report(ERR_NOMEM, 1);
        } else {
          int got = 0;
          vl_scan(text.c_str(), &got, count, mem.data(), &ngroup);
          if (nl_store(k, name, count, mem.data())) {
            msg_print("New namelist: %s = %s", name, vt_getname(mem[0]));
            for (int i = 1; i < count; i++) msg_print(",%s", vt_getname(mem[i]));
            msg_print("\n");
            bool str = false;
            // The kinds are looked at after the list has been stored and printed, so a string
            // variable means clearing the slot again. nl_n has not been raised yet and needs no
            // correction.
            for (int i = 0; i < count; i++)
              if (vt_getkind(mem[i]) == VK_STRING) str = true;
            if (str) {
              msg_print("Error: cannot use string variables in name lists.\n");
              nl_clear(k);
            } else {
              nl_n++;
              r = 0;
            }
          } else {
            nl_clear(k);
          }
        }
      }
    }
  }
  cmd_reset();
  return r;
}

int clearnl() {
  if (cmd_echo(0) != 0) {
    cmd_reset();
    return -1;
  }
  if (nl_n == 0) {
    msg_print("No namelists defined.\n");
    cmd_reset();
    return 0;
  }
  if (std::strncmp(cmdbuf, "clearnl=", 8) != 0 || cmdbuf[8] == '\0') {
    err_report(ERR_SYNTAX, 1);
    cmd_reset();
    return -1;
  }
  const char* p = cmdbuf + 8;
  while (*p) {
    const char* e = std::strchr(p, ',');
    std::size_t n = e ? static_cast<std::size_t>(e - p) : std::strlen(p);
    std::string name(p, n);
    // Empty pieces, as between the two commas of a,,b, are passed over.
    if (!name.empty()) {
      // A name longer than VT_NAMEMAX cannot be in the table, so it is reported as not found
      // without a search.
      int k = n <= VT_NAMEMAX ? nl_find(name.c_str()) : -1;
      if (k >= 0) {
        nl_delete(k);
        msg_print("Removed namelist: %s\n", name.c_str());
      } else {
        msg_print("Cannot find: %s\n", name.c_str());
      }
    }
    if (!e) break;
    p = e + 1;
  }
  cmd_reset();
  return 0;
}
