// pdata and the writers of the description files.
#include "data/pdata.h"
#include "core/cmd.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/shared.h"
#include "data/datamatrix.h"
#include "data/datasort.h"
#include "data/nvar.h"
#include "data/vartab.h"
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The test for NUL comes first because strchr also finds the terminator of its own string, so '\0'
// would pass as a bracket.
bool is_bracket(char c) { return c != '\0' && std::strchr("()[]{}", c) != nullptr; }

// True when the brackets of s nest and close within it.
bool brackets_balanced(const char* s) {
  // Holds the brackets still open, the innermost on top. More than 256 open at once count as
  // unbalanced; nv_desclabel passes at most 249 characters and never gets there.
  char stack[256];
  int n = 0;
  for (; *s; s++) {
    char c = *s;
    char want = 0;
    if (c == '(' || c == '[' || c == '{') {
      if (n >= 256) return false;
      stack[n++] = c;
      continue;
    }
    if (c == ')') want = '(';
    else if (c == ']') want = '[';
    else if (c == '}') want = '{';
    else continue;
    // A closer must match the innermost open bracket: "a(b[1])" passes, while "(a]", "([)]" and
    // ")(" fail.
    if (n == 0 || stack[n - 1] != want) return false;
    n--;
  }
  return n == 0;
}

// Writes name followed by the wave number and padding to vt_namew.
int put_name(std::FILE* fp, int v, int q, int wave) {
  // Only the name counts towards the padding. With q > 1 the wave digits come on top, so the field
  // is wider than vt_namew by their number.
  int len = std::fprintf(fp, "%s", vt_name[v]);
  if (len < 0) return -1;
  if (q > 1 && std::fprintf(fp, "%d", wave) < 0) return -1;
  for (int i = len; i < vt_namew; i++)
    if (std::fputc(' ', fp) == EOF) return -1;
  return 0;
}

// The shortest text that reads back as the stored value (float columns as
// floats) into buf; a value that "%lg" already writes exactly keeps that
// text.
void shortest_text(char* buf, std::size_t size, double x, bool as_float) {
  // Six significant digits are enough for 0.5, but 1234567 gives "1.23457e+06", which reads back
  // as 1234570; to_chars then writes "1234567".
  std::snprintf(buf, size, "%lg", x);
  // An infinity or NaN keeps the text of snprintf. A NaN would fail the comparison below, since it
  // never equals itself.
  if (!std::isfinite(x)) return;
  double back = std::strtod(buf, nullptr);
  // A float column is compared as float: 0.1f widened to double is 0.100000001..., yet "0.1" gives
  // the same float back and is kept.
  bool same = as_float ? static_cast<float>(back) == static_cast<float>(x) : back == x;
  if (same) return;
  // to_chars writes no terminator, so one byte of buf is held back for the '\0' stored behind its
  // result.
  auto r = as_float ? std::to_chars(buf, buf + size - 1, static_cast<float>(x))
                    : std::to_chars(buf, buf + size - 1, x);
  *r.ptr = '\0';
}

}  // namespace

// Turns a label into text that can stand between the parentheses nv_descwrite puts around it. out
// needs 256 bytes. *changed is set to 1 when a character is replaced and never cleared, so the
// caller must start it at 0; adding quotes alone does not set it.
void nv_desclabel(const char* label, char* out, int* changed) {
  // At most 249 characters are taken, so that the text with its two quotes and the terminator fits
  // the 256 bytes of out.
  char buf[250];
  std::size_t n = 0;
  for (const char* s = label; *s && n + 1 < sizeof buf; s++) {
    unsigned char c = static_cast<unsigned char>(*s);
    // Control characters except tab, and DEL, become underscores. c is unsigned, so bytes from 128
    // up are not mistaken for negative codes and stay as they are.
    if ((c < 32 && c != 9) || c == 127) {
      buf[n++] = '_';
      *changed = 1;
    } else {
      buf[n++] = static_cast<char>(c);
    }
  }
  buf[n] = '\0';
  // Checked on the shortened text, as the cut may drop a closing bracket. One mismatch replaces
  // all brackets, not just the odd one: "f(x)]" becomes "f_x__".
  if (!brackets_balanced(buf)) {
    for (std::size_t i = 0; i < n; i++)
      if (is_bracket(buf[i])) buf[i] = '_';
    *changed = 1;
  }
  bool dq = std::strchr(buf, '"') != nullptr;
  bool bq = std::strchr(buf, '`') != nullptr;
  bool quote = dq || bq || std::strpbrk(buf, " \t;#") != nullptr;
  if (!quote) {
    std::snprintf(out, 256, "%s", buf);
    return;
  }
  // Double quotes are the default, also around a text with backquotes. A text with double quotes
  // is put in backquotes, and only when it has both kinds are its own backquotes replaced.
  char qc = '"';
  if (dq) {
    qc = '`';
    if (bq) {
      for (std::size_t i = 0; i < n; i++)
        if (buf[i] == '`') buf[i] = '_';
      *changed = 1;
    }
  }
  std::snprintf(out, 256, "%c%s%c", qc, buf, qc);
}

int nv_descwrite(std::FILE* fp, const char* datafile, std::int64_t records, int n,
                 const int* slots, int q, const int* stroff) {
  if (q < 1) q = 1;
  if (std::fprintf(fp, "nvar(\n  dfile = %s,\n  noc = %lld,\n", datafile,
                   static_cast<long long>(records)) < 0)
    return -1;
  // Runs on through the waves: with two numeric variables and q = 2 the second wave reads c3 and
  // c4.
  int col = 0;
  // A label is converted again in each wave; the flag limits the warning to one per variable.
  std::vector<char> warned(static_cast<std::size_t>(n), 0);
  for (int wave = 1; wave <= q; wave++) {
    for (int i = 0; i < n; i++) {
      int v = slots[i];
      // Without stroff a string variable is handled like a numeric one: it takes a column number
      // and gets no str() entry.
      const bool str = stroff && vt_kind[v] == VK_STRING;
      // String fields are read by their position in the record; the
      // numeric columns are counted without them.
      if (!str) col++;
      if (std::fputs("  ", fp) == EOF || put_name(fp, v, q, wave) < 0) return -1;
      // The exponent form is kept by a negative width.
      int w = vt_pwidth[v];
      if (w > 0 && std::strchr(vt_pfmt[v], 'e')) w = -w;
      if (!str && std::fprintf(fp, "<%d>[%d.%d]", vt_stype[v], w, vt_pdec[v]) < 0) return -1;
      if (vt_label[v]) {
        char lab[256];
        int changed = 0;
        nv_desclabel(vt_label[v], lab, &changed);
        if (changed && !warned[i]) {
          msg_print("Warning: label of %s changed in description file.\n", vt_name[v]);
          warned[i] = 1;
        }
        if (std::fprintf(fp, "(%s)", lab) < 0) return -1;
      }
      if (str) {
        // stroff holds n entries per wave. vt_stype is minus the string length, so a start of 5
        // and a type of -8 give str(5,12).
        int a = stroff[(wave - 1) * n + i];
        if (std::fprintf(fp, " = str(%d,%d),\n", a, a - vt_stype[v] - 1) < 0) return -1;
      } else if (std::fprintf(fp, " = c%d,\n", col) < 0) {
        return -1;
      }
    }
  }
  if (std::fputs(");\n", fp) == EOF) return -1;
  return std::ferror(fp) ? -1 : 0;
}

int spss_descwrite(std::FILE* fp, const char* datafile, int n, const int* slots, int q) {
  if (q < 1) q = 1;
  // Doubles each apostrophe, as a quoted SPSS text needs: it's is written as it''s.
  auto put_quoted = [fp](const char* s) {
    for (; *s; s++) {
      if (*s == '\'' && std::fputc('\'', fp) == EOF) return false;
      if (std::fputc(*s, fp) == EOF) return false;
    }
    return true;
  };
  if (std::fputs("DATA LIST FILE='", fp) == EOF || !put_quoted(datafile) ||
      std::fputs("' FREE/\n", fp) == EOF)
    return -1;
  // Counts names over all waves, for a line break after every eighth.
  int k = 0;
  for (int wave = 1; wave <= q; wave++)
    for (int i = 0; i < n; i++) {
      if (std::fprintf(fp, " %s", vt_name[slots[i]]) < 0) return -1;
      if (q > 1 && std::fprintf(fp, "%d", wave) < 0) return -1;
      if (++k % 8 == 0 && std::fputc('\n', fp) == EOF) return -1;
    }
  if (std::fputs(".\nVARIABLE LABELS\n", fp) == EOF) return -1;
  // The label list is one command: a slash separates the entries and the period may stand only
  // after the last, number n * q.
  int total = n * q, col = 0;
  for (int wave = 1; wave <= q; wave++)
    for (int i = 0; i < n; i++) {
      int v = slots[i];
      col++;
      if (std::fputc(' ', fp) == EOF || put_name(fp, v, q, wave) < 0) return -1;
      if (std::fputs(" '", fp) == EOF || !put_quoted(vt_label[v] ? vt_label[v] : vt_name[v]) ||
          std::fputc('\'', fp) == EOF)
        return -1;
      if (std::fputs(col == total ? ".\n" : "/\n", fp) == EOF) return -1;
    }
  return std::ferror(fp) ? -1 : 0;
}

// With keep the variables come in the order given, repeats included. Otherwise the list from
// vt_head is followed until a negative link, leaving out those named by drop. keep would win over
// drop, but pdata refuses the two together before calling this.
std::vector<int> pd_varlist() {
  std::vector<int> list;
  if (par.keep) {
    for (int i = 0; i < par.v_n; i++) list.push_back(par.v[i]);
  } else {
    for (int v = vt_head; v >= 0; v = vt_next[v]) {
      bool dropped = false;
      if (par.drop)
        for (int i = 0; i < par.v_n && !dropped; i++) dropped = par.v[i] == v;
      if (!dropped) list.push_back(v);
    }
  }
  return list;
}

int pdata() {
  if (cmd_echo(0) != 0) {
    cmd_reset();
    return -1;
  }
  // No data matrix is reported as an error, yet the command returns 0 here, not -1.
  if (!dm_exists) {
    err_report(ERR_NO_DATA, 1);
    cmd_reset();
    return 0;
  }
  if (par_parse(cmdbuf + 5, RHS_OUTFILE, 1) != 0) {
    cmd_reset();
    return -1;
  }
  // The common exit once the parameters are parsed, used for success too: the last statement
  // passes rc through it. perm must not be used after it, as sort_data is called again here.
  auto fail = [](int r) {
    sort_data(0, static_cast<const int*>(nullptr), 0, 0, 0);
    cmd_reset();
    return r;
  };
  if (par.keep && par.drop) {
    err_report(ERR_KEEP_DROP, 1);
    return fail(-1);
  }
  int nq = par.nq < 1 ? 1 : par.nq;
  std::vector<int> list = pd_varlist();
  int nvars = static_cast<int>(list.size());
  if (nvars == 0) {
    msg_print("No variables selected.\n");
    return fail(-1);
  }
  if (par.prn != 0 && nvars > 1) {
    msg_print("Error: prn options can only be used with a single variable.\n");
    return fail(-1);
  }
  const int* perm = nullptr;
  if (par.grp_n > 0) {
    int r = sort_data(par.grp_n, par.grp.data(), 1, 0, 0);
    if (r != 0) return fail(r);
    // perm[k] is the case at sorted position k. The range below therefore selects positions in
    // sorted order, not case numbers as stored.
    perm = dm_sortperm;
  }
  // The range is half open and counts from 0: nn = 3 and nn2 = 7 give first = 2 and end = 7, five
  // cases. A range given by nn takes precedence over noc.
  std::int64_t first = 0, end = dm_noc;
  if (par.nn_set) {
    first = static_cast<std::int64_t>(par.nn) - 1;
    end = par.nn2;
  } else if (par.noc_set) {
    end = par.noc;
  }
  if (first < 0) first = 0;
  if (end > dm_noc) end = dm_noc;
  // Must follow the other two limits. With 10 cases and nn = 20, first is 19 and end is cut to 10;
  // raising end to 19 makes the range empty, so no loop touches a case.
  if (end < first) end = first;
  std::int64_t ncases = end - first;
  std::int64_t d = 0;
  if (par.prn >= 2) {
    // The rounded root is only a first guess; the two integer loops make d the largest number with
    // d * d <= ncases. For 10 cases d is 3, and 9 != 10 is refused.
    d = static_cast<std::int64_t>(std::llround(std::sqrt(static_cast<double>(ncases))));
    while (d * d > ncases) d--;
    while ((d + 1) * (d + 1) <= ncases) d++;
    if (d * d != ncases || ncases == 0) {
      msg_print("Error: number of cases not compatible with prn=2 option.\n");
      return fail(-1);
    }
  }
  // Formats: the variables' own, or rebuilt with sepc= and zero padding.
  const bool rebuild = par.l0 != 0 || par.sepc != par.fmtsep;
  std::vector<std::string> fmt(static_cast<std::size_t>(nvars)), suffix(fmt.size());
  std::vector<char> shortest(fmt.size(), 0);
  std::vector<std::size_t> suffix_len(fmt.size(), 0);
  for (int i = 0; i < nvars; i++) {
    int v = list[i];
    // Strings have no number format; put_value writes their separator itself.
    if (vt_kind[v] == VK_STRING) continue;
    if (rebuild) {
      // Copies, because pf_build gets their addresses; the print settings of the variable stay
      // untouched.
      int w = vt_pwidth[v], p = vt_pdec[v];
      pf_build(&w, &p, fmt[i], 0, par.sepc, par.l0 ? -1 : 0);
    } else {
      fmt[i] = vt_pfmt[v];
    }
    // Without a print format of its own a value is written in full (the
    // general form keeps only six digits).  The separator that ends the
    // format is kept apart.
    std::size_t g = fmt[i].find("lg");
    // "%lg;" with width 0 leaves the suffix ";" and marks the variable for shortest_text.
    if (vt_pwidth[v] == 0 && g != std::string::npos) {
      shortest[i] = 1;
      suffix[i] = fmt[i].substr(g + 2);
    } else {
      // The search starts at the '%', and the first f, e or g behind it ends the conversion:
      // "%8.2f;" has the suffix ";".
      std::size_t e = fmt[i].find_first_of("feg", fmt[i].find('%'));
      if (e != std::string::npos) suffix[i] = fmt[i].substr(e + 1);
    }
    suffix_len[i] = suffix[i].size();
  }
  if (silent < 2) std::fprintf(stderr, "Writing: %s\n", par.rhs_name);
  std::FILE* fp = par.rhs_fp;
  auto caseof = [&](std::int64_t k) { return perm ? perm[k] : static_cast<int>(k); };
  // Numeric fields that stand before a string field are padded to the
  // widest text of their variable, so that the strings keep their place in
  // every record and the description can read them.
  bool has_str = false;
  for (int i = 0; i < nvars; i++) has_str = has_str || vt_kind[list[i]] == VK_STRING;
  // Stays 0 unless the measuring pass below runs, and a width of 0 makes "%*s" write the text
  // unpadded.
  std::vector<int> padw(static_cast<std::size_t>(nvars), 0);
  char text[128];
  // Leaves the number without its separator in the shared buffer text, which the next call
  // overwrites.
  auto num_text = [&](int i, int cs) {
    int v = list[i];
    double x = dm_getval(v, cs);
    if (shortest[i]) {
      shortest_text(text, sizeof text, x, vt_stype[v] == 4);
      return;
    }
    // The separator is part of the format; it is written after the padding.
    std::snprintf(text, sizeof text, fmt[i].c_str(), x);
    // For "%8.2f;" and 1.5 the text is "    1.50;", nine characters; cutting the suffix of one
    // leaves eight.
    std::size_t n = std::strlen(text), k = suffix_len[i];
    text[n >= k ? n - k : 0] = '\0';
  };
  // An extra pass over all values, so each number is formatted twice. It is made only for a NUQ
  // description in the plain layout, where string positions matter.
  if (has_str && par.dnuq && !par.transp && par.prn == 0)
    for (std::int64_t k = first; k < end; k++)
      for (int i = 0; i < nvars; i++) {
        if (vt_kind[list[i]] == VK_STRING) continue;
        num_text(i, perm ? perm[k] : static_cast<int>(k));
        int n = static_cast<int>(std::strlen(text));
        if (n > padw[i]) padw[i] = n;
      }
  // Writes one value; the number of characters written.
  auto put_value = [&](int i, int cs) {
    int v = list[i];
    int n = 0;
    if (vt_kind[v] == VK_STRING) {
      // The type of a string variable is minus its length. A string longer than the shared buffer
      // is not written, but its separator is.
      int w = -vt_stype[v];
      if (vt_strbuf && w <= vt_strbuflen) {
        dm_getstr(vt_strbuf, v, cs);
        std::fputs(vt_strbuf, fp);
        n += static_cast<int>(std::strlen(vt_strbuf));
      }
      if (par.sepc) {
        std::fputc(par.sepc, fp);
        n++;
      }
      return n;
    }
    num_text(i, cs);
    int r = std::fprintf(fp, "%*s%s", padw[i], text, suffix[i].c_str());
    return r < 0 ? 0 : r;
  };
  // A missing value where the last record of nq= cases has no case: the
  // point field for numbers, blanks for strings, so that every record has
  // the columns the description lists.
  auto put_missing = [&](int i) {
    int v = list[i];
    std::string t;
    if (vt_kind[v] == VK_STRING) {
      t.assign(static_cast<std::size_t>(-vt_stype[v]), ' ');
      if (par.sepc) t += par.sepc;
    } else {
      // The point takes the last place of the padded width: for padw 6, five blanks and ".", as
      // wide as the numbers above it.
      t.assign(static_cast<std::size_t>(padw[i] > 1 ? padw[i] - 1 : 0), ' ');
      t += "." + suffix[i];
    }
    std::fputs(t.c_str(), fp);
    return static_cast<int>(t.size());
  };
  // The start of each string field in the record (1-based), the same in
  // every record or the description cannot read it.
  std::vector<int> stroff(static_cast<std::size_t>(nvars) * static_cast<std::size_t>(nq), 0);
  // With nc= a record is broken into several lines, so its strings count as having no fixed
  // position.
  bool str_fixed = par.nc <= 0;
  long pos = 0;
  auto note_str = [&](int inrec, int i) {
    if (!has_str || vt_kind[list[i]] != VK_STRING) return;
    // Positions start at 1, so 0 means not seen yet. The first record sets the entry and later
    // ones are compared with it. The index is the one nv_descwrite uses, wave by wave.
    int& o = stroff[static_cast<std::size_t>(inrec) * nvars + i];
    // Valid only if note_str is called before the field is written, while pos counts the
    // characters in front of it.
    int here = static_cast<int>(pos) + 1;
    if (o == 0) o = here;
    else if (o != here) str_fixed = false;
  };
  long records = 0;
  auto end_record = [&]() {
    std::fputc('\n', fp);
    pos = 0;
    records++;
    prog_records(records, 0, 1);
  };
  int reported_vars = nvars;
  if (par.transp) {
    for (int i = 0; i < nvars; i++) {
      if (vt_kind[list[i]] == VK_STRING) continue;
      for (std::int64_t k = first; k < end; k++) put_value(i, caseof(k));
      end_record();
    }
    // A transposed record has one value per case, so the closing message reports the cases as its
    // variables.
    reported_vars = static_cast<int>(ncases);
  } else if (par.prn == 1) {
    if (vt_kind[list[0]] != VK_STRING) {
      // Writes a lower triangle, each row one value longer: 6 cases give rows of 1, 2 and 3. With
      // 7 the last row holds a single value.
      std::int64_t k = first, len = 1;
      while (k < end) {
        for (std::int64_t j = 0; j < len && k < end; j++, k++) put_value(0, caseof(k));
        end_record();
        len++;
      }
    }
  } else if (par.prn >= 2) {
    if (vt_kind[list[0]] != VK_STRING) {
      for (std::int64_t k = first; k < end;) {
        // Needs no test against end, because d * d == ncases was checked above.
        for (std::int64_t j = 0; j < d; j++, k++) put_value(0, caseof(k));
        end_record();
      }
    }
  } else {
    int inrec = 0;
    for (std::int64_t k = first; k < end; k++) {
      int cs = caseof(k);
      for (int i = 0; i < nvars; i++) {
        note_str(inrec, i);
        int n = put_value(i, cs);
        if (n > 0) pos += n;
        // The count starts anew with each case, and no break follows the last variable of a case.
        if (par.nc > 0 && (i + 1) % par.nc == 0 && i + 1 < nvars) std::fputc('\n', fp);
      }
      if (++inrec == nq) {
        end_record();
        inrec = 0;
      }
    }
    // Reached when the cases are no multiple of nq: 5 cases with nq = 2 leave a third record with
    // one case. Without a NUQ description it simply ends short.
    if (inrec > 0) {
      // With a description every record holds nq= cases.
      for (; par.dnuq && inrec < nq; inrec++)
        for (int i = 0; i < nvars; i++) {
          note_str(inrec, i);
          pos += put_missing(i);
          if (par.nc > 0 && (i + 1) % par.nc == 0 && i + 1 < nvars) std::fputc('\n', fp);
        }
      end_record();
    }
  }
  // The data file is closed before any description is written, so a failure here leaves the
  // descriptions out.
  if (nv_fileclose(&par.rhs_fp, par.rhs_name) != 0) {
    par.rhs_open = 0;
    return fail(-1);
  }
  par.rhs_open = 0;
  if (records > 0) prog_records(records, 1, 1);
  msg_print("%ld records with %d variables written to: %s\n", records, reported_vars,
            par.rhs_name);
  int rc = 0;
  // Only the plain layout has one column per variable and wave, which is what both descriptions
  // list.
  if (!par.transp && par.prn == 0) {
    if (par.dnuq && par.dnuq_fp && has_str && !str_fixed) {
      // A description that could not read the strings back is not written.
      msg_print("Error: string fields without fixed positions can't be described in: %s\n",
                par.dnuq_name);
      rc = -1;
      // Skips the block below, while the SPSS description, which has no string positions, is still
      // written.
      par.dnuq = 0;
    }
    if (par.dnuq && par.dnuq_fp) {
      // noc= receives the number of records, not of cases: 5 cases with nq = 2 give 3.
      int bad = nv_descwrite(par.dnuq_fp, par.rhs_name, records, nvars, list.data(), nq,
                             stroff.data());
      if (bad) {
        std::fclose(par.dnuq_fp);
        par.dnuq_fp = nullptr;
        msg_print("Error: can't write to: %s\n", par.dnuq_name);
        rc = -1;
      } else if (nv_fileclose(&par.dnuq_fp, par.dnuq_name) != 0) {
        rc = -1;
      } else {
        msg_print("NUQ description written to: %s\n", par.dnuq_name);
      }
      par.dnuq = 0;
    }
    if (par.dspss && par.dspss_fp) {
      int bad = spss_descwrite(par.dspss_fp, par.rhs_name, nvars, list.data(), nq);
      // A failed description sets rc but leaves the data file in place, and the same holds for the
      // NUQ one above.
      if (bad) {
        std::fclose(par.dspss_fp);
        par.dspss_fp = nullptr;
        msg_print("Error: can't write to: %s\n", par.dspss_name);
        rc = -1;
      } else if (nv_fileclose(&par.dspss_fp, par.dspss_name) != 0) {
        rc = -1;
      } else {
        msg_print("SPSS description written to: %s\n", par.dspss_name);
      }
      par.dspss = 0;
    }
  }
  return fail(rc);
}
