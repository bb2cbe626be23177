// Archive check and description tools: arcc (every member against its
// declaration, the variable names for uniqueness), arcv (a commented nvar(
// skeleton of the archive's variables) and arcvc (checks a variable
// description file and writes a copy with unique names).
#include "data/exchange/archive.h"
#include "core/cmd.h"
#include "core/infile.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/scan.h"
#include "core/shared.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Every exit of the three commands goes through here, so that cmd_reset runs on errors as well.
int done(int r) {
  cmd_reset();
  return r;
}

void pad(int n) {
  // A negative count prints nothing, so callers need not test the difference they pass.
  for (int i = 0; i < n; i++) msg_print(" ");
}

void trim(char* s) {
  std::size_t n = std::strlen(s);
  while (n > 0 && (s[n - 1] == '\n' || s[n - 1] == '\r' || s[n - 1] == ' ')) s[--n] = '\0';
}

// The numbers behind a variable's name: "%d %d %d.%d" or "%d %d %d" with
// decimals 0; the count read (3 or 4; fewer when the record is short).
int scan_numbers(const char* p, int* fid, int* off, int* wid, int* dec) {
  *dec = 0;
  // "2 10 8.2" gives 4, "2 10 8" gives 3. With fewer numbers the remaining outputs keep what the
  // caller put there, which is why callers start them at 0. An empty text makes sscanf return EOF,
  // turned into 0 below.
  int n = std::sscanf(p, "%d %d %d.%d", fid, off, wid, dec);
  if (n == 3) *dec = 0;
  return n < 0 ? 0 : n;
}

// Where the name of a variable record ends (its first blank).
const char* name_end(const char* s) {
  while (*s && *s != ' ' && *s != '\n' && *s != '\r') s++;
  return s;
}

// Reads the next line of fp whole into s, its '\n' kept when it has one
// (lineno: its number, for the messages): 1, 0 at the end of the file, -1
// after the message of a read error or of a line that is too long.
int next_line(std::FILE* fp, std::string& s, std::int64_t lineno, const char* name) {
  int r = file_getline(fp, s);
  // The line end is put back only where the file had one. arcvc copies lines with it, and a last
  // line without a line end stays as it was.
  if (r == 1 && !std::feof(fp)) s += '\n';
  if (r == -1) msg_print("Error: read error in file %s.\n", name);
  if (r == -2) file_toolong(lineno, name);
  return r < 0 ? -1 : r;
}

}  // namespace

int arcc() {
  if (cmd_echo(1) != 0) return done(-1);
  if (!arc_on) {
    err_report(ERR_NO_ARCHIVE, 1);
    return done(-1);
  }
  msg_print("Archive check. Reading files defined in: %s\n\n", arc_descname);
  if (zoo_bufs(1) != 0) {
    err_report(ERR_NOMEM, 1);
    return done(-1);
  }
  int errors = 0;
  // Names of the variable description: the first 16 characters, blank
  // filled; the table grows with the member, whatever it declares.
  std::vector<std::string> names;
  for (int m = 0; m < arc_nmem; m++) {
    msg_print("File:%4d  %s", am_fileid[m], am_name[m]);
    pad(arc_namemax - static_cast<int>(std::strlen(am_name[m])));
    std::fflush(stdout);
    if (am_type[m] == 2) {
      try {
        // The reservation is only a start and is limited to 1048576 names, so that a huge declared
        // count does not claim memory for records that may not exist.
        names.reserve(static_cast<std::size_t>(std::min<std::int64_t>(am_nrec[m], 1 << 20)));
      } catch (...) {
        err_report(ERR_NOMEM, 1);
        return done(-1);
      }
    }
    // Each member needs this call: it sets the decoder back to the beginning of a member before
    // arc_getrec reads the next one.
    if (zoo_bufs(1) != 0) {
      err_report(ERR_NOMEM, 1);
      return done(-1);
    }
    std::int64_t nrec = 0;
    bool bad = false;
    for (;;) {
      int r = arc_getrec(m, arc_recbuf, arc_recmax);
      // The reader has printed its message already. Only this member ends here; the check goes on
      // with the next, and errors adds up over the archive.
      if (r < 0) {
        errors++;
        break;
      }
      if (r == 0) break;
      // arc_getrec returns less than the declared length only when the data ends inside a record,
      // so this finds a size that is no multiple of the length.
      if (am_reclen[m] > 0 && r != am_reclen[m]) {
        msg_print(" error in record length or number of records\n");
        errors++;
        bad = true;
        break;
      }
      // Blank lines count too, since arc_getrec returns them with length 1. The declared number of
      // records has to include them.
      nrec++;
      if (am_type[m] == 2 && line_content(arc_recbuf) && arc_recbuf[0] != ' ') {
        const char* e = name_end(arc_recbuf);
        // Only 16 characters are compared: "household_income_a" and "household_income_b" both
        // become "household_income" and are reported as not unique.
        std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(e - arc_recbuf), 16);
        std::string nm(arc_recbuf, n);
        nm.resize(16, ' ');
        try {
          names.push_back(nm);
        } catch (...) {
          err_report(ERR_NOMEM, 1);
          return done(-1);
        }
      }
    }
    // The record error has been reported; a count of a member that was not read to its end would
    // say nothing.
    if (bad) continue;
    msg_print(" records: %7lld\n", static_cast<long long>(nrec));
    if (nrec != am_nrec[m]) {
      msg_print("Inconsistent with defined number of records (%d)\n", am_nrec[m]);
      errors++;
    }
  }
  // Uniqueness is tested only for an archive without errors, because the list of names may
  // otherwise be incomplete.
  if (errors > 0) {
    msg_print("Found %d error(s) in archive %s\n", errors, arc_zooname);
    return done(-1);
  }
  msg_print("Found %d variables.\n", static_cast<int>(names.size()));
  // Sorting puts equal names next to each other, so comparing neighbours is enough.
  std::sort(names.begin(), names.end());
  for (std::size_t i = 1; i < names.size(); i++)
    if (names[i] == names[i - 1]) {
      msg_print("Error: at least one variable name is not unique.\n");
      return done(-1);
    }
  msg_print("No errors found.\n");
  return done(0);
}

int arcv() {
  if (cmd_echo(1) != 0) return done(-1);
  if (!arc_on) {
    err_report(ERR_NO_ARCHIVE, 1);
    return done(-1);
  }
  if (par_parse(cmdbuf + 4, RHS_OUTFILE, 0) != 0) return done(-1);
  const int vdf = arc_vdfmember;
  msg_print("Using variable description file: %s\n", am_name[vdf]);
  // An empty list means that all data files are wanted.
  std::vector<int> selected;  // file ids of the fn= members
  if (par.fn_n > 0) {
    for (int k = 0; k < par.fn_n; k++) {
      const char* fn = par.par_str[k].data();
      int hit = -1;
      for (int i = 0; i < arc_nmem && hit < 0; i++)
        if (am_type[i] == 1 && std::strcmp(am_name[i], fn) == 0) hit = i;
      if (hit < 0) msg_print("Data file %s not in archive (ignored).\n", fn);
      else selected.push_back(am_fileid[hit]);
    }
    // Names were given but none matched. The command must stop here, because the empty list would
    // otherwise select every file.
    if (selected.empty()) {
      msg_print("No data files.\n");
      return done(0);
    }
  }
  if (zoo_bufs(1) != 0) {
    err_report(ERR_NOMEM, 1);
    return done(-1);
  }
  std::FILE* fp = par.rhs_fp;
  // Goes to the output file if one is open, else to the messages. Every line passed to it starts
  // with "#", so the skeleton is commented out as a whole.
  auto out = [&](const char* fmt, auto... a) {
    if (fp) std::fprintf(fp, fmt, a...);
    else msg_print(fmt, a...);
  };
  if (fp) out("# arcd = %s;\n# nvar( \n", arc_descname);
  else out("# arcd = %s;\n# nvar(\n", arc_descname);
  int written = 0, recno = 0, lastmem = 0;
  bool above = false;  // the variable record above was written
  for (;;) {
    int r = arc_getrec(vdf, arc_recbuf, arc_recmax);
    if (r <= 0) break;
    recno++;
    char* rec = arc_recbuf;
    if (!line_content(rec)) continue;
    // Continuation lines carry no file ID; they follow the variable record above them and are
    // written only if that one was.
    if (rec[0] == ' ') {
      if (par.arcdic && above) {
        char* s = rec;
        while (*s == ' ') s++;
        trim(s);
        out("#  %s\n", s);
        written++;
      }
      continue;
    }
    trim(rec);
    const char* e = name_end(rec);
    std::string name(rec, static_cast<std::size_t>(e - rec));
    int fid = 0, off = 0, wid = 0, dec = 0;
    int n = scan_numbers(e, &fid, &off, &wid, &dec);
    // Too few numbers are turned into width 0, which the test below refuses together with the
    // other bad entries.
    if (n < 3) wid = 0;
    int len = wid < 0 ? -wid : wid;
    if (fid < 0 || off < 0 || len < 1 || dec < 0 || dec >= len) {
      msg_print("Error in record %d of variable description file.\n", recno);
      return done(-1);
    }
    // Cleared before the selection is tested, so that the continuation lines of a variable passed
    // over are left out too.
    above = false;
    if (!selected.empty() && std::find(selected.begin(), selected.end(), fid) == selected.end()) continue;
    int type;
    // A width of -12 gives type -12 and format 0.0, a width of 6.2 type 4 and format 6.2.
    // arc_stype may widen the print width.
    if (wid < 0) {
      type = wid;
      wid = dec = 0;
    } else {
      type = arc_stype(&wid, dec);
    }
    for (int i = 0; i < arc_nmem; i++)
      if (am_fileid[i] == fid) {
        lastmem = i;
        break;
      }
    // The label: the text behind the width field.
    const char* lab = e;
    // Three words are passed over: file ID, offset and width. From "age 1 0 3 Age in years" the
    // label "Age in years" remains.
    for (int k = 0; k < 3; k++) {
      while (*lab == ' ' || *lab == '\t') lab++;
      while (*lab && *lab != ' ' && *lab != '\t') lab++;
    }
    while (*lab == ' ' || *lab == '\t') lab++;
    out("# %s<%d>[%d.%d] = A:%s, # [%s] %s\n", name.c_str(), type, wid, dec, name.c_str(),
        am_name[lastmem], lab);
    written++;
    above = true;
  }
  out("# );\n");
  if (fp) {
    // Write errors are not tested line by line; the stream keeps its error flag, so one test at
    // the end covers them.
    if (std::ferror(fp)) {
      msg_print("Error: can't write to: %s\n", par.rhs_name);
      return done(-1);
    }
    if (written + 1 > 1) msg_print("%d records written to: %s\n", written + 1, par.rhs_name);
  }
  return done(0);
}

// Reads the description up to three times: to count the variables, to check them and collect their
// names, and to write the copy. It works on a plain file and needs no open archive.
int arcvc() {
  if (cmd_echo(1) != 0) return done(-1);
  if (par_parse(cmdbuf + 5, RHS_INFILE, 1) != 0) return done(-1);
  std::FILE* fp = par.rhs_fp;
  msg_print("Checking variable description file: %s\n", par.rhs_name);
  std::string text;
  int nvars = 0, rd;
  file_skipbom(fp);
  for (std::int64_t n = 1; (rd = next_line(fp, text, n, par.rhs_name)) == 1; n++)
    if (line_content(text.c_str()) && text[0] != ' ') nvars++;
  if (rd < 0) return done(-1);
  std::rewind(fp);
  file_skipbom(fp);
  // Distinct names with their counts, and the file number of every record.
  std::vector<std::string> distinct;
  std::vector<int> counts, fileno;
  // Leads from a name to its place in distinct and counts, which are filled in step. The names
  // stay in the order of their first appearance for the report.
  std::unordered_map<std::string, int> index;
  try {
    distinct.reserve(static_cast<std::size_t>(nvars) + 1);
    counts.reserve(static_cast<std::size_t>(nvars) + 1);
    fileno.reserve(static_cast<std::size_t>(nvars) + 1);
  } catch (...) {
    err_report(ERR_NOMEM, 1);
    return done(-1);
  }
  int ln = 0;
  while ((rd = next_line(fp, text, ln + 1, par.rhs_name)) == 1) {
    char* line = text.data();
    ln++;
    prog_records(ln, 0, 0);
    if (!line_content(line) || line[0] == ' ') continue;
    const char* e = name_end(line);
    std::string name(line, static_cast<std::size_t>(e - line));
    int fid = 0, off = 0, wid = 0, dec = 0;
    int n = scan_numbers(e, &fid, &off, &wid, &dec);
    int len = wid < 0 ? -wid : wid;
    const char* why = nullptr;
    // The first rule broken is the one reported. The count has to come first, as the other values
    // mean nothing when numbers are missing.
    if (n < 3) why = "Need file number, offset and a correct format.\n";
    else if (fid < 1) why = "Logical file number must be positive.\n";
    else if (off < 0) why = "Offset must not be negative.\n";
    else if (len < 1) why = "Width must be at least one column.\n";
    else if (dec < 0 || dec >= len) why = "Error in format specification.\n";
    if (why) {
      prog_records(ln, 1, 0);
      char* t = line;
      std::size_t k = std::strlen(t);
      while (k > 0 && (t[k - 1] == '\n' || t[k - 1] == '\r')) t[--k] = '\0';
      msg_print("Error in record %d: %s\n", ln, t);
      msg_print("%s", why);
      return done(-1);
    }
    auto it = index.find(name);
    if (it == index.end()) {
      index.emplace(name, static_cast<int>(distinct.size()));
      distinct.push_back(name);
      counts.push_back(1);
    } else {
      counts[static_cast<std::size_t>(it->second)]++;
    }
    // One entry for each variable record, in file order. The writing pass takes them in turn, so
    // both passes must skip the same lines; otherwise names would get the number of another
    // record.
    fileno.push_back(fid);
  }
  if (rd < 0) return done(-1);
  prog_records(ln, 1, 0);
  msg_print("Found %d variables.\n", nvars);
  int repeated = 0;
  for (std::size_t i = 0; i < distinct.size(); i++)
    if (counts[i] > 1) {
      msg_print("Found %2d times: %s\n", counts[i], distinct[i].c_str());
      repeated++;
    }
  msg_print("Number of variable names used more than once: %d\n", repeated);
  if (repeated > 0 && par.df) {
    msg_print("Creating a new file with unique variable names.\n");
    std::rewind(fp);
    std::FILE* out = par.df_fp;
    int lines = 0, k = 0;
    // Copies of one name and one file number are told apart by a further
    // number, so that every written name is unique.
    std::unordered_map<std::string, int> used;
    while ((rd = next_line(fp, text, lines + 1, par.rhs_name)) == 1) {
      const char* line = text.c_str();
      lines++;
      // Lines that define no variable are copied unchanged and do not advance k.
      if (!line_content(line) || line[0] == ' ') {
        std::fputs(line, out);
        continue;
      }
      const char* e = name_end(line);
      std::string name(line, static_cast<std::size_t>(e - line));
      int fid = fileno[static_cast<std::size_t>(k++)];
      if (counts[static_cast<std::size_t>(index[name])] > 1) {
        // "age" from files 1 and 2 becomes "age_1" and "age_2". Twice from file 2 it becomes
        // "age_2" and "age_2_2". Every copy is renamed, the first one included.
        std::string nn = name + "_" + std::to_string(fid);
        int c = ++used[nn];
        if (c > 1) nn += "_" + std::to_string(c);
        // One blank behind the name is dropped because the format writes one itself. The rest
        // keeps its own line end.
        const char* rest = *e == ' ' ? e + 1 : e;
        std::fprintf(out, "%s %s", nn.c_str(), rest);
      } else {
        std::fputs(line, out);
      }
    }
    if (rd < 0) return done(-1);
    // The flush brings out what is still buffered, so that a full disk is noticed before success
    // is reported.
    if (std::ferror(out) || std::fflush(out) != 0) {
      msg_print("Error: can't write to: %s\n", par.df_name);
      return done(-1);
    }
    msg_print("%d records (%d variables) written to: %s\n", lines, k, par.df_name);
  } else if (par.df && par.df_fp) {
    // No copy is needed: the file opened for it is not left behind empty.
    std::fclose(par.df_fp);
    // Cleared so that no pointer to a closed file remains. The file is closed before it is
    // dropped.
    par.df_fp = nullptr;
    par_dropfile(par.df_name);
  }
  return done(0);
}
