// Record files: esort (sort by fixed-column keys with run files and a
// merge), eselect (keep the lines whose key is in a key file) and emerge
// (append to each line the lines of sorted files with the same key).
// Key columns are counted from 1; a column at or beyond a line's end (its
// newline included) reads as a blank, so short lines sort and match as if
// blank-filled.
#include "data/filetools/filetools.h"
#include "core/cmd.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/shared.h"
#include <algorithm>
#include <cstring>
#include <queue>
#include <string>
#include <vector>

namespace {

// Each return of the three handlers below passes through here, so cmd_reset runs after success and
// failure alike; a new early exit has to do the same.
int done(int r) {
  cmd_reset();
  return r;
}

// Key ranges of one command.
struct Keys {
  // There are at most five ranges, because sk= is read as five column pairs; entries 0 to n-1 are
  // valid, each with 1 <= b <= e. Only read_keys fills in len and maxend: the one-range Keys that
  // eselect and emerge build by hand for take leave them 0.
  int n = 0;
  int b[5] = {}, e[5] = {};
  int len = 0;     // sum of the range lengths
  int maxend = 0;  // largest range end
  // The key characters of a line of l characters (without its newline).
  void take(const char* line, std::int64_t l, char* out) const {
    // The ranges are laid end to end without a terminator, so out needs room for the sum of their
    // lengths. The line "abc" with range [2,4] gives "bc ": column 4 lies beyond l = 3 and reads
    // as a blank.
    for (int k = 0; k < n; k++)
      for (int c = b[k]; c <= e[k]; c++) *out++ = c <= l ? line[c - 1] : ' ';
  }
};

// The ranges of sk= printed as " [%d,%d]"; false after the message of a
// reversed range (bad) or of no range at all.
bool read_keys(Keys& k, const char* bad) {
  // The pairs sit at sk[1], sk[2] up to sk[9], sk[10]. A pair with a member of 0 or less counts as
  // not given and is passed over, so a later pair can still be used.
  for (int i = 1; i <= 9; i += 2) {
    int x = par.sk[i], y = par.sk[i + 1];
    if (x <= 0 || y <= 0) continue;
    if (y < x) {
      msg_print("%s", bad);
      return false;
    }
    msg_print(" [%d,%d]", x, y);
    k.b[k.n] = x;
    k.e[k.n] = y;
    // Overlapping ranges are accepted and counted in full: [1,3] and [2,4] give len 6 and maxend
    // 4, because take copies the shared columns twice.
    k.len += y - x + 1;
    k.maxend = std::max(k.maxend, y);
    k.n++;
  }
  if (k.n == 0) {
    msg_print(" need a valid definition with sk parameter.\n");
    return false;
  }
  return true;
}

// A line without its line end ('\n', and CR before it when cut is set).
std::int64_t text_len(const char* s, std::int64_t r) {
  // Just one '\n' is dropped. A CR stays in the line and counts towards its length, so "ab\r\n"
  // gives 3. The last line of a file may lack the '\n' and then keeps its full length.
  if (r > 0 && s[r - 1] == '\n') r--;
  return r;
}

// Reads a line of a file with a longest line len: its length without the
// newline, -1 at the end of the file, -2 after an error (reported).
std::int64_t read_rec(std::FILE* fp, BookedVec<char>& buf, const char* name, int len,
                      std::int64_t recno) {
  std::int64_t r = ft_readline(fp, buf, name, recno);
  // An empty line arrives as a lone '\n' with r = 1 and gives length 0, which is a valid record;
  // the end of the file therefore needs the separate value -1.
  if (r == 0) return -1;
  if (r < 0) return -2;
  std::int64_t l = text_len(buf.data(), r);
  if (l > len) {
    ft_toolong(recno, name, len);
    return -2;
  }
  return l;
}

// Writes a line and its newline.
void put_line(std::FILE* fp, const char* s, std::int64_t l) {
  std::fwrite(s, 1, static_cast<std::size_t>(l), fp);
  std::fputc('\n', fp);
}

// Writes and closes a run file; false after "Error: can't write output
// file: %s".
bool close_run(std::FILE* fp, const std::string& name) {
  // ferror has to be asked before fclose, after which the stream is gone. The result of fclose
  // counts too, because buffered data may be written only then.
  bool bad = std::ferror(fp) != 0;
  if (std::fclose(fp) != 0) bad = true;
  if (bad) msg_print("Error: can't write output file: %s\n", name.c_str());
  return !bad;
}

// fmt must take exactly one string, so fixed text is passed as s with the format "%s".
void note(const char* fmt, const char* s) {
  if (silent < 2) {
    std::fprintf(stderr, fmt, s);
    std::fflush(stderr);
  }
}

// The start of the three commands behind a keyword of klen characters:
// the echo, the check of the output file, the parse, the title, the files
// and df=; false after the message.
bool head(int klen, const char* title) {
  if (cmd_echo(0) != 0) return false;
  if (ft_outnotin(cmdbuf + klen, false) != 0) return false;
  if (par_parse(cmdbuf + klen, RHS_INFILE, 1) != 0) return false;
  msg_print("%s Current memory: %lld bytes.\n", title, static_cast<long long>(mem_current));
  msg_print("Inputfile: %s\nOutputfile: ", par.rhs_name);
  if (!par.df) {
    msg_print("need output file.\n");
    return false;
  }
  msg_print("%s\n", par.df_name);
  return true;
}

}  // namespace

// Works in two passes to bound memory: blocks of noc lines are sorted through an index over copies
// of their keys and written to run files named after df=, then the runs are merged through a heap
// that needs one line of each in memory.
int esort() {
  if (!head(5, "External sort.")) return done(-1);
  msg_print("Sort keys:");
  Keys k;
  if (!read_keys(k, "error in key definition.\n")) return done(-1);
  int noc = par.noc;
  int len = par.len <= 0 ? 1000 : par.len;
  msg_print("\nMax number of records: %d\n", noc);
  msg_print("Max record length: %d\n", len);
  // read_rec refuses lines longer than len, so a key column past len could never hold a character;
  // such a command ends before a record is read.
  if (len < k.maxend) {
    msg_print("Inconsistent with key definition.\n");
    return done(-1);
  }
  // noc is the number of lines per run, not a limit on the file. With at most 100 runs, the floor
  // of 100 leaves room for at least 10000 records.
  if (noc < 100) noc = 100;
  const std::size_t kl = static_cast<std::size_t>(k.len);
  // The arena holds the lines of one run back to back without newlines, and keys one slot of kl
  // bytes per line. start has one entry more than there are lines, so start[j + 1] - start[j] is
  // the length of line j for the last line too.
  BookedVec<char> line, arena, keys;
  BookedVec<std::int64_t> start;  // start of line i of the run in the arena
  BookedVec<int> idx;
  if (!keys.resize(static_cast<std::size_t>(noc) * kl) || !start.resize(static_cast<std::size_t>(noc) + 1) ||
      !idx.resize(static_cast<std::size_t>(noc))) {
    err_report(ERR_NOMEM, 1);
    return done(-1);
  }
  std::int64_t nread = 0;
  int nruns = 0;
  const std::string out = par.df_name;
  // Runs: up to noc lines each, sorted (stable) and written to NAME.k.
  for (;;) {
    int n = 0;
    std::size_t used = 0;
    while (n < noc) {
      std::int64_t l = read_rec(par.rhs_fp, line, par.rhs_name, len, nread + 1);
      if (l == -1) break;
      if (l == -2) return done(-1);
      nread++;
      // resize may move the arena, which is why start keeps offsets and not pointers. Growing to
      // at least double the size keeps the number of moves small.
      if (arena.size() < used + static_cast<std::size_t>(l) + 1 &&
          !arena.resize(std::max(arena.size() * 2, used + static_cast<std::size_t>(l) + 1))) {
        err_report(ERR_NOMEM, 1);
        return done(-1);
      }
      std::memcpy(arena.data() + used, line.data(), static_cast<std::size_t>(l));
      start[static_cast<std::size_t>(n)] = static_cast<std::int64_t>(used);
      used += static_cast<std::size_t>(l);
      k.take(line.data(), l, keys.data() + static_cast<std::size_t>(n) * kl);
      idx[static_cast<std::size_t>(n)] = n;
      n++;
      prog_records(static_cast<long>(nread), 0, 0);
    }
    start[static_cast<std::size_t>(n)] = static_cast<std::int64_t>(used);
    // When the line count is a multiple of noc, the last round reads nothing and stops here
    // without an empty run file: 200 lines with noc = 100 give two runs. An empty input gives
    // none.
    if (n == 0) break;
    // Tested only once a line for the new run is in hand, so runs .0 to .99 are allowed and the
    // error comes when a 101st is needed.
    if (nruns > 99) {
      msg_print("\nError: exceeded max number of temporary files.\n");
      return done(-1);
    }
    std::string name = out + "." + std::to_string(nruns);
    std::FILE* fp = std::fopen(name.c_str(), "w");
    if (!fp) {
      msg_print("\nError: can't create a new temporary output file (%s)\n", name.c_str());
      return done(-1);
    }
    nruns++;
    note("Sorting: %s\n", name.c_str());
    const char* kd = keys.data();
    // Only indices move. idx starts each run as 0 to n-1, the input order, which stable_sort keeps
    // for equal keys. memcmp compares unsigned bytes, so numbers sort as text: "10" comes before
    // "9 ".
    std::stable_sort(idx.begin(), idx.begin() + n, [kd, kl](int a, int b) {
      return std::memcmp(kd + static_cast<std::size_t>(a) * kl, kd + static_cast<std::size_t>(b) * kl, kl) < 0;
    });
    note("Writing: %s\n", name.c_str());
    for (int i = 0; i < n; i++) {
      int j = idx[static_cast<std::size_t>(i)];
      put_line(fp, arena.data() + start[static_cast<std::size_t>(j)],
               start[static_cast<std::size_t>(j) + 1] - start[static_cast<std::size_t>(j)]);
    }
    if (!close_run(fp, name)) return done(-1);
    if (n < noc) break;
  }
  prog_records(static_cast<long>(nread), 1, 0);
  arena.release();
  msg_print("\nRead %lld records.\n", static_cast<long long>(nread));
  msg_print("Number of temporary files: %d\n", nruns);
  note("%s", "\nMerging ...\n");

  // Merge: the smallest current line of all runs, equal keys by run number
  // (so equal keys keep their input order).
  std::vector<std::FILE*> run(static_cast<std::size_t>(nruns), nullptr);
  std::vector<BookedVec<char>> cur(static_cast<std::size_t>(nruns));
  std::vector<std::int64_t> curlen(static_cast<std::size_t>(nruns), 0);
  BookedVec<char> rkeys;
  auto close_all = [&]() {
    for (std::FILE*& f : run)
      if (f) {
        std::fclose(f);
        f = nullptr;
      }
  };
  // The extra byte keeps the size above zero when there are no runs. rkeys must not be resized
  // after this, since rk and the heap's comparison point into it.
  if (!rkeys.resize(static_cast<std::size_t>(nruns) * kl + 1)) {
    err_report(ERR_NOMEM, 1);
    return done(-1);
  }
  const char* rk = rkeys.data();
  // priority_queue keeps the element that orders last on top, so the comparison is turned round to
  // bring up the smallest key. On a tie the lower run number comes first, and runs were numbered
  // in input order.
  auto after = [rk, kl](int a, int b) {
    int c = std::memcmp(rk + static_cast<std::size_t>(a) * kl, rk + static_cast<std::size_t>(b) * kl, kl);
    return c != 0 ? c > 0 : a > b;
  };
  std::priority_queue<int, std::vector<int>, decltype(after)> heap(after);
  // The next line of run r into cur[r]: 1, 0 at its end, -1 after an error.
  auto next = [&](int r) -> int {
    std::int64_t got = ft_getline(run[static_cast<std::size_t>(r)], cur[static_cast<std::size_t>(r)]);
    if (got == 0) return 0;
    if (got < 0) {
      msg_print("Error: can't read temp file %s.%d.\n", out.c_str(), r);
      return -1;
    }
    std::int64_t l = text_len(cur[static_cast<std::size_t>(r)].data(), got);
    curlen[static_cast<std::size_t>(r)] = l;
    // The heap compares the keys in rkeys directly, so run r must be out of the heap while its
    // slot is overwritten. That is why the merge loop pops r before it calls next(r).
    k.take(cur[static_cast<std::size_t>(r)].data(), l, rkeys.data() + static_cast<std::size_t>(r) * kl);
    return 1;
  };
  for (int r = 0; r < nruns; r++) {
    std::string name = out + "." + std::to_string(r);
    run[static_cast<std::size_t>(r)] = std::fopen(name.c_str(), "r");
    if (!run[static_cast<std::size_t>(r)]) {
      msg_print("\nError: can't open temporary file (%s).\n", name.c_str());
      close_all();
      return done(-1);
    }
    int g = next(r);
    // Each run was written with at least one line, so even a plain end of file at the first read
    // is an error here.
    if (g <= 0) {
      if (g == 0) msg_print("Error: can't read temp file %s.\n", name.c_str());
      close_all();
      return done(-1);
    }
    heap.push(r);
  }
  std::int64_t written = 0;
  std::FILE* df = par.df_fp;
  while (!heap.empty()) {
    int r = heap.top();
    heap.pop();
    put_line(df, cur[static_cast<std::size_t>(r)].data(), curlen[static_cast<std::size_t>(r)]);
    written++;
    prog_records(static_cast<long>(written), 0, 1);
    int g = next(r);
    if (g < 0) {
      close_all();
      return done(-1);
    }
    // A run with no further line is not pushed back, so the loop ends when the last run is used
    // up.
    if (g > 0) heap.push(r);
  }
  close_all();
  prog_records(static_cast<long>(written), 1, 1);
  if (par_filecheck(df) != 0) return done(-1);
  msg_print("%lld records written to: %s\n", static_cast<long long>(written), par.df_name);
  return done(0);
}

// Holds only the keys of the if= file in memory, sorted and without duplicates, and looks up each
// input line by binary search. The input may be in any order and its selected lines are written in
// that order.
int eselect() {
  if (!head(7, "Selection of records.")) return done(-1);
  msg_print("Selection keys: ");
  if (!par.if_set) {
    msg_print("need a file.\n");
    return done(-1);
  }
  msg_print("%s\n", par.if_name);
  msg_print("Key definition:");
  Keys all;
  if (!read_keys(all, "error in sk definition.\n")) return done(-1);
  if (all.n != 2) {
    msg_print("\nError: need exactly two keys.\n");
    return done(-1);
  }
  msg_print("\n");
  const int klen = all.e[0] - all.b[0] + 1;
  if (all.e[1] - all.b[1] + 1 != klen) {
    msg_print("Error: keys should have identical length.\n");
    return done(-1);
  }
  // The first range applies to the key file and the second to the input: [1,3] and [5,7] match
  // columns 1-3 of a key line with columns 5-7 of an input line. Splitting them lets take produce
  // one key of kl characters for either side.
  Keys k1, k2;
  k1.n = k2.n = 1;
  k1.b[0] = all.b[0];
  k1.e[0] = all.e[0];
  k2.b[0] = all.b[1];
  k2.e[0] = all.e[1];
  const int noc = par.noc;
  const int len = par.len <= 0 ? 1000 : par.len;
  msg_print("Max number of keys: %d\n", noc);
  msg_print("Max record length: %d\n", len);
  if (len < all.maxend) {
    msg_print("Inconsistent with sk definition.\n");
    return done(-1);
  }
  const std::size_t kl = static_cast<std::size_t>(klen);
  BookedVec<char> line, keys;
  BookedVec<int> idx;
  if (!keys.resize(static_cast<std::size_t>(noc) * kl) || !idx.resize(static_cast<std::size_t>(noc))) {
    err_report(ERR_NOMEM, 1);
    return done(-1);
  }
  int nk = 0;
  std::int64_t rec = 0;
  for (;;) {
    std::int64_t l = read_rec(par.if_fp, line, par.if_name, len, rec + 1);
    if (l == -1) break;
    if (l == -2) return done(-1);
    rec++;
    // The limit counts lines of the key file, duplicates included. The test follows a successful
    // read, so a file of exactly noc lines passes.
    if (nk >= noc) {
      msg_print("Error: exceeded max number of keys.\n");
      return done(-1);
    }
    k1.take(line.data(), l, keys.data() + static_cast<std::size_t>(nk) * kl);
    idx[static_cast<std::size_t>(nk)] = nk;
    nk++;
  }
  msg_print("Read %d keys from %s\n", nk, par.if_name);
  note("%s", "Sorting keys ...\n");
  const char* kd = keys.data();
  auto key = [kd, kl](int i) { return kd + static_cast<std::size_t>(i) * kl; };
  std::sort(idx.begin(), idx.begin() + nk,
            [&](int a, int b) { return std::memcmp(key(a), key(b), kl) < 0; });
  // One entry per distinct key; with opt=2 each selects one line at most.
  int nd = 0;
  // Sorting has put equal keys side by side, so comparing with the last one kept is enough: A A B
  // becomes A B with nd = 2. Working in place is possible because nd never gets ahead of i.
  for (int i = 0; i < nk; i++)
    if (nd == 0 || std::memcmp(key(idx[static_cast<std::size_t>(nd) - 1]), key(idx[static_cast<std::size_t>(i)]), kl) != 0)
      idx[static_cast<std::size_t>(nd++)] = idx[static_cast<std::size_t>(i)];
  BookedVec<char> used, probe;
  if (!used.resize(static_cast<std::size_t>(nd) + 1) || !probe.resize(kl + 1)) {
    err_report(ERR_NOMEM, 1);
    return done(-1);
  }
  std::int64_t written = 0;
  rec = 0;
  std::FILE* df = par.df_fp;
  for (;;) {
    std::int64_t l = read_rec(par.rhs_fp, line, par.rhs_name, len, rec + 1);
    if (l == -1) break;
    if (l == -2) return done(-1);
    rec++;
    k2.take(line.data(), l, probe.data());
    const char* pk = probe.data();
    // The value 0 is a dummy that the comparison ignores; the key looked for is in pk and has no
    // index. The result is the first key not below pk, so equality still has to be tested. With nd
    // = 0 no line is selected.
    int* lo = std::lower_bound(idx.begin(), idx.begin() + nd, 0, [&](int a, int) {
      return std::memcmp(key(a), pk, kl) < 0;
    });
    if (lo == idx.begin() + nd || std::memcmp(key(*lo), pk, kl) != 0) continue;
    std::size_t pos = static_cast<std::size_t>(lo - idx.begin());
    // With opt=2 the first matching line in input order is written and later ones with that key
    // are passed over; other values write each matching line.
    if (par.opt == 2) {
      if (used[pos]) continue;
      used[pos] = 1;
    }
    put_line(df, line.data(), l);
    written++;
  }
  if (par_filecheck(df) != 0) return done(-1);
  msg_print("%lld records written to: %s\n", static_cast<long long>(written), par.df_name);
  return done(0);
}

namespace {

// One merge file of emerge.
struct MergeFile {
  // fp and name are taken over from par; emerge does not close them itself.
  std::FILE* fp = nullptr;
  const char* name = nullptr;
  int b = 0, e = 0;    // its key columns
  BookedVec<char> line;
  // Keeps the last line's length once the file is exhausted, when it still serves as the width of
  // the filler.
  std::int64_t len = 0;  // current line's length
  bool done = false;     // exhausted
  std::int64_t nread = 0, matched = 0, repeated = 0;
  // The keys of the current line and of the one before it; comparing them reveals a wrong order or
  // a repeated key.
  std::string key, prev;
};

}  // namespace

// Makes one forward pass: each merge file holds one current line and moves on only while its key
// is below the input key, so the input and the merge files must be in ascending key order. An
// input line without a match is still written, with filler in place of the missing text.
int emerge() {
  if (!head(6, "Merging files.")) return done(-1);
  const int nf = par.mf_n;
  if (nf == 0) {
    msg_print("Error: need at least one file for merging.\n");
    return done(-1);
  }
  // The filler is the last digit of m, brought into 0 to 9 for negative values as well: 12 gives
  // '2', and -3 gives -3 + 10 = 7, so '7'. Without m it is a blank.
  const char fill = par.m_set ? static_cast<char>('0' + ((par.m % 10) + 10) % 10) : ' ';
  const char sep = par.sepc;
  const int ib = par.mf_i3[0], ie = par.mf_i4[0];
  const int klen = ie - ib + 1;
  int namew = 0;
  for (int i = 0; i < nf; i++) namew = std::max(namew, static_cast<int>(std::strlen(par.mf_name[i])));
  int maxcol = 0;
  for (int i = 0; i < nf; i++) {
    msg_print("Merging: %s %*s[%2d-%2d] with %s [%2d-%2d]\n", par.mf_name[i],
              namew - static_cast<int>(std::strlen(par.mf_name[i])), "", par.mf_i1[i], par.mf_i2[i],
              par.rhs_name, par.mf_i3[i], par.mf_i4[i]);
    // Keys are compared as whole strings, so each range must have the same length klen. Starts
    // below 1 are refused because take reads line[c - 1].
    if (par.mf_i1[i] <= 0 || par.mf_i3[i] <= 0 || par.mf_i2[i] - par.mf_i1[i] + 1 != klen ||
        par.mf_i4[i] - par.mf_i3[i] + 1 != klen || klen < 1) {
      msg_print("Error in key definitions.\n");
      return done(-1);
    }
    maxcol = std::max({maxcol, par.mf_i2[i], par.mf_i4[i]});
  }
  const int len = par.len <= 0 ? 1000 : par.len;
  msg_print("Max record length: %d\n", len);
  if (len < maxcol) {
    msg_print("Inconsistent with key definitions.\n");
    return done(-1);
  }
  std::vector<MergeFile> mf(static_cast<std::size_t>(nf));
  Keys kin;
  kin.n = 1;
  kin.b[0] = ib;
  kin.e[0] = ie;
  std::string tmp(static_cast<std::size_t>(klen), ' ');
  // The next line of merge file m: 1, 0 at its end, -1 after an error.
  auto advance = [&](MergeFile& m) -> int {
    std::int64_t l = read_rec(m.fp, m.line, m.name, len, m.nread + 1);
    if (l == -1) return 0;
    if (l < 0) return -1;
    m.nread++;
    const char* cr = static_cast<const char*>(std::memchr(m.line.data(), '\r', static_cast<std::size_t>(l)));
    // The line ends at its first CR, so neither the CR nor what follows gets into the output, and
    // key columns from there on read as blanks.
    if (cr) l = cr - m.line.data();
    m.len = l;
    Keys km;
    km.n = 1;
    km.b[0] = m.b;
    km.e[0] = m.e;
    km.take(m.line.data(), l, tmp.data());
    m.prev = m.key;
    m.key = tmp;
    return 1;
  };
  for (int i = 0; i < nf; i++) {
    MergeFile& m = mf[static_cast<std::size_t>(i)];
    m.fp = par.mf_fp[i];
    m.name = par.mf_name[i];
    m.b = par.mf_i1[i];
    m.e = par.mf_i2[i];
    // The main loop expects a current line in each merge file, so an empty one ends the command
    // here.
    int g = advance(m);
    if (g == 0) msg_print("Error: can't read from %s.\n", m.name);
    if (g <= 0) return done(-1);
  }
  BookedVec<char> line;
  std::int64_t nin = 0, skipped = 0, written = 0, lastrec = 0;
  std::string key(static_cast<std::size_t>(klen), ' '), prevkey;
  std::FILE* df = par.df_fp;
  auto put_fill = [&](std::int64_t n) {
    for (std::int64_t j = 0; j < n; j++) std::fputc(fill, df);
  };
  for (;;) {
    std::int64_t l = read_rec(par.rhs_fp, line, par.rhs_name, len, nin + 1);
    if (l == -1) break;
    if (l == -2) return done(-1);
    nin++;
    // The line is cut at its first CR or LF.
    const char* cr = static_cast<const char*>(std::memchr(line.data(), '\r', static_cast<std::size_t>(l)));
    if (cr) l = cr - line.data();
    // An input line that stops short of its last key column is not blank-filled, as a merge line
    // would be, but left out and counted. prevkey and lastrec stay as they are, so the order is
    // checked between the lines used.
    if (l < ie) {
      skipped++;
      continue;
    }
    kin.take(line.data(), l, key.data());
    // std::string compares its characters as unsigned bytes, the same order as memcmp in esort.
    // Equal neighbouring keys are allowed in the input.
    if (lastrec > 0 && key < prevkey) {
      msg_print("\nError: %s not sorted in ascending order.\n", par.rhs_name);
      msg_print("Check records %lld and %lld.\n", static_cast<long long>(lastrec),
                static_cast<long long>(nin));
      return done(-1);
    }
    prevkey = key;
    lastrec = nin;
    std::fwrite(line.data(), 1, static_cast<std::size_t>(l), df);
    if (sep) std::fputc(sep, df);
    for (MergeFile& m : mf) {
      // With input keys B B D and merge keys A B B C, A is passed over and both input lines B get
      // the first merge line B. For D the second B is read and counted as repeated, then C, then
      // the end of the file, so D gets filler.
      while (!m.done && m.key < key) {
        int g = advance(m);
        if (g < 0) return done(-1);
        if (g == 0) {
          m.done = true;
          break;
        }
        if (m.key < m.prev) {
          msg_print("\nError: %s not sorted in ascending order.\n", m.name);
          msg_print("Check records %lld and %lld.\n", static_cast<long long>(m.nread - 1),
                    static_cast<long long>(m.nread));
          return done(-1);
        }
        if (m.key == m.prev) m.repeated++;
      }
      if (!m.done && m.key == key) {
        std::fwrite(m.line.data(), 1, static_cast<std::size_t>(m.len), df);
        m.matched++;
      } else {
        // The width is that of the merge file's current line, or of its last line once exhausted,
        // so later columns stay aligned when the lines of that file are equally long.
        put_fill(m.len);
      }
      if (sep) std::fputc(sep, df);
    }
    std::fputc('\n', df);
    written++;
    prog_records(static_cast<long>(written), 0, 1);
  }
  prog_records(static_cast<long>(written), 1, 1);
  if (par_filecheck(df) != 0) return done(-1);
  msg_print("\nRead %8lld records from: %s\n", static_cast<long long>(nin), par.rhs_name);
  // A merge file is read only as far as the last input key requires, so nread can be smaller than
  // its number of lines.
  for (MergeFile& m : mf)
    msg_print("Read %8lld records from: %s %*s matched: %lld\n", static_cast<long long>(m.nread), m.name,
              namew - static_cast<int>(std::strlen(m.name)), "", static_cast<long long>(m.matched));
  for (MergeFile& m : mf)
    if (m.repeated > 0)
      msg_print("Warning: %lld record(s) of %s with a repeated key were not merged.\n",
                static_cast<long long>(m.repeated), m.name);
  msg_print("\n%lld records written to: %s\n", static_cast<long long>(written), par.df_name);
  if (skipped > 0) {
    msg_print("\nWarning: skipped %lld records from %s\n", static_cast<long long>(skipped), par.rhs_name);
    msg_print("         that have record length less than %d.\n", ie);
  }
  return done(0);
}
