// Editing finished plot files: xopen (make a plot file current again),
// xlog (list its objects), xdelete (remove objects), and dplot (combine
// plot files on one page).  Files are read whole, line by line; a file is
// rewritten through a temporary file in its directory that replaces it
// only when it is complete, so a failed write never loses a plot (a
// device, a pipe, a linked or protected file is written as it is).
#include "plot/xfile.h"
#include "core/cmd.h"
#include "core/infile.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/outfile.h"
#include "core/params.h"
#include "core/shared.h"
#include "plot/ps.h"
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The whole numbers after head at the start of s; false when they are not
// all there or one lies outside the page range (a larger value would
// overflow the box arithmetic).
bool scan_ints(const char* s, const char* head, int n, int* out) {
  const std::size_t hl = std::strlen(head);
  if (std::strncmp(s, head, hl) != 0) return false;
  const char* p = s + hl;
  for (int i = 0; i < n; i++) {
    char* e;
    errno = 0;
    const long long v = std::strtoll(p, &e, 10);
    if (e == p || errno == ERANGE || v < -PS_PAGEMAX || v > PS_PAGEMAX) return false;
    out[i] = static_cast<int>(v);
    p = e;
  }
  return true;
}

// The lines of a stream, each whole and without its newline: 0, -1 after
// a read error, -2 after a line longer than FILE_MAXLINE (reported, with
// name).
int read_lines(std::FILE* fp, std::vector<std::string>& out, const char* name) {
  out.clear();
  std::string cur;
  for (;;) {
    int r = file_getline(fp, cur);
    if (r == 0) return 0;
    if (r == -1) return -1;
    if (r == -2) {
      file_toolong(static_cast<std::int64_t>(out.size()) + 1, name);
      out.clear();
      return -2;
    }
    out.push_back(std::move(cur));
  }
}

// A file's lines: 0, -1 when it cannot be opened or read, -2 after the
// message of a line that is too long.
int read_file(const char* name, std::vector<std::string>& out) {
  std::FILE* fp = file_openin(name, "r");
  if (!fp) return -1;
  int r = read_lines(fp, out, name);
  std::fclose(fp);
  return r;
}

// The number n >= 1 of an object line "%#n...", else 0; *rest is the text
// behind the number.
// The highest object number a re-opened file may carry (far beyond what a
// file holds, far below the counter's limit).
constexpr int kMaxObjects = 1000000000;

int object_number(const std::string& l, const char** rest = nullptr) {
  if (l.size() < 3 || l[0] != '%' || l[1] != '#') return 0;
  const char* p = l.c_str() + 2;
  if (*p == '+' || *p == '-') return 0;
  char* e = nullptr;
  errno = 0;
  long n = std::strtol(p, &e, 10);
  if (e == p || errno != 0 || n < 1 || n > INT_MAX) return 0;
  if (rest) *rest = e;
  return static_cast<int>(n);
}

bool is_trailer(const std::string& l) { return l.compare(0, 8, "showpage") == 0; }

// Opens the output file name for writing: a temporary file beside it
// (tmp its name) where it may be replaced, else (a device, a pipe, a linked
// or protected file) the file itself (tmp empty).  Its stream, or nullptr.
std::FILE* open_out(const char* name, std::string& tmp, std::string& target) {
  OutTarget t = out_target(name);
  tmp.clear();
  target = t.path;
  if (t.replace) {
    std::FILE* fp = out_tempfile(t, tmp, "w");
    if (fp) return fp;
    tmp.clear();
  }
  return std::fopen(name, "w");
}

// Writes the lines to a temporary file and moves it over name (or writes
// them to name itself where it may not be replaced).  The stream stays
// open for appending (it is the same file after the rename); nullptr after
// a failure, with a replaced name untouched.
std::FILE* rewrite(const char* name, const std::vector<std::string>& lines) {
  std::string tmp, target;
  std::FILE* fp = open_out(name, tmp, target);
  if (!fp) return nullptr;
  bool ok = true;
  for (const std::string& l : lines)
    if (std::fputs(l.c_str(), fp) < 0 || std::fputc('\n', fp) == EOF) ok = false;
  if (ok && std::fflush(fp) != 0) ok = false;
  if (ok && !tmp.empty() && std::rename(tmp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) {
    std::fclose(fp);
    if (!tmp.empty()) std::remove(tmp.c_str());
    return nullptr;
  }
  return fp;
}

void list_objects(const std::vector<std::string>& lines) {
  bool any = false;
  for (const std::string& l : lines) {
    const char* rest = nullptr;
    int n = object_number(l, &rest);
    if (n < 1) continue;
    if (!any) msg_print("\n");
    any = true;
    msg_print("%3d%s\n", n, rest);
  }
  if (!any) msg_print("No plot objects.\n");
}

int x_end(int rc) {
  cmd_reset();
  return rc;
}

}  // namespace

int xlog() {
  if (cmd_echo(1) != 0) return x_end(-1);
  msg_print("List of plot objects. Current memory: %lld bytes.\n",
            static_cast<long long>(mem_current));
  if (par_parse(cmdbuf + 4, RHS_INFILE, 0) != 0) return x_end(-1);
  std::vector<std::string> lines;
  if (par.rhs_open) {
    msg_print("Using PostScript file: %s\n", par.rhs_name);
    int r = read_lines(par.rhs_fp, lines, par.rhs_name);
    if (r == -1) err_report(ERR_INPUT_FILE, 1);
    if (r != 0) return x_end(-1);
  } else {
    const PsOutput& o = ps_out_state;
    if (o.ps_state != 2) {
      msg_print("Error: no current plot file.\n");
      return x_end(-1);
    }
    const PsCoordSystem& c = ps_cs;
    msg_print("Using current plot file: %s\n", o.ps_filename);
    msg_print("X axis: %lg,%lg  Y axis: %lg,%lg\n", c.ps_xmin, c.ps_xmax, c.ps_ymin, c.ps_ymax);
    if (o.ps_file) std::fflush(o.ps_file);
    int r = read_file(o.ps_filename, lines);
    if (r == -1) msg_print("Error: can't re-open this file.\n");
    if (r != 0) return x_end(-1);
  }
  list_objects(lines);
  return x_end(0);
}

int xopen() {
  if (cmd_echo(1) != 0) return x_end(-1);
  msg_print("Open new PostScript file. Current memory: %lld bytes.\n",
            static_cast<long long>(mem_current));
  if (par_parse(cmdbuf + 5, RHS_INFILE, 1) != 0) return x_end(-1);
  std::string name = par.rhs_name;
  PsOutput& o = ps_out_state;
  if (o.ps_state != 0) psclose(0, 0, 0);
  std::vector<std::string> lines;
  if (int r = read_lines(par.rhs_fp, lines, name.c_str()); r != 0) {
    if (r == -1) err_report(ERR_INPUT_FILE, 1);
    return x_end(-1);
  }
  // The Creator line, the box after it, and every parameter record after
  // that: the file ends in the system of its last coordinate block.
  int stage = 0, box[4] = {0, 0, 0, 0};
  std::vector<PsCoordSystem> blocks;
  for (const std::string& l : lines) {
    if (stage == 0) {
      if (l.compare(0, 14, "%%Creator: NUQ") == 0) stage = 1;
      continue;
    }
    if (stage == 1) {
      if (l.size() > 2 && scan_ints(l.c_str() + 2, "BoundingBox:", 4, box))
        stage = 2;
      continue;
    }
    PsCoordSystem c;
    if (std::sscanf(l.c_str(), "%%#Parameter: %d %d %lg %lg %lg %lg %lg %lg %d %d %lg %lg %lg",
                    &c.ps_xorg, &c.ps_yorg, &c.ps_pxlen, &c.ps_pylen, &c.ps_xmin, &c.ps_ymin,
                    &c.ps_xmax, &c.ps_ymax, &c.ps_xlog, &c.ps_ylog, &c.ps_sfx, &c.ps_sfy,
                    &c.ps_rf) == 13)
      blocks.push_back(c);
  }
  auto usable = [](const PsCoordSystem& c) {
    return c.ps_pxlen > 0 && c.ps_pylen > 0 && c.ps_xmin < c.ps_xmax && c.ps_ymin < c.ps_ymax &&
           (c.ps_xlog == 0 || (c.ps_xlog == 1 && c.ps_xmin > 0)) &&
           (c.ps_ylog == 0 || (c.ps_ylog == 1 && c.ps_ymin > 0));
  };
  if (blocks.empty() || !usable(blocks.back())) {
    msg_print("Can't read parameters from: %s\n", name.c_str());
    return x_end(-1);
  }
  PsCoordSystem c = blocks.back();
  c.ps_xrange = c.ps_xmax - c.ps_xmin;
  c.ps_yrange = c.ps_ymax - c.ps_ymin;
  c.ps_plotw = ps_mm * c.ps_pxlen;
  c.ps_ploth = ps_mm * c.ps_pylen;
  long long w = static_cast<long long>(c.ps_plotw + 0.5), h = static_cast<long long>(c.ps_ploth + 0.5);
  msg_print("New PostScript file: %s\n\n", name.c_str());
  msg_print("Size (width x height in mm): %g x %g\n", c.ps_pxlen, c.ps_pylen);
  msg_print("PostScript coordinates. X-axis: %d,%lld  Y-axis: %d,%lld\n", c.ps_xorg,
            c.ps_xorg + w, c.ps_yorg, c.ps_yorg + h);
  msg_print("Origin (PostScript x and y coordinates): %d,%d\n", c.ps_xorg, c.ps_yorg);
  msg_print("User coordinates X axis: %lg,%lg\n", c.ps_xmin, c.ps_xmax);
  msg_print("User coordinates Y axis: %lg,%lg\n", c.ps_ymin, c.ps_ymax);
  msg_print("BoundingBox: %d %d %d %d\n", box[0], box[1], box[2], box[3]);
  // The file without its trailer; the highest object number.
  std::vector<std::string> keep;
  int nobj = 0;
  for (const std::string& l : lines) {
    if (is_trailer(l)) break;
    nobj = imax(nobj, object_number(l));
    keep.push_back(l);
  }
  // New objects count on from the highest number: it must leave room.
  if (nobj > kMaxObjects) {
    msg_print("Can't read parameters from: %s\n", name.c_str());
    return x_end(-1);
  }
  std::fclose(par.rhs_fp);
  par.rhs_fp = nullptr;
  par.rhs_open = 0;
  std::FILE* fp = name.size() <= static_cast<std::size_t>(PS_NAMELEN) ? rewrite(name.c_str(), keep) : nullptr;
  if (!fp) {
    msg_print("\nError: can't re-open: %s\n", name.c_str());
    return x_end(-1);
  }
  std::snprintf(o.ps_filename, sizeof o.ps_filename, "%s", name.c_str());
  o.ps_file = fp;
  o.ps_nobj = nobj;
  o.ps_bb[0] = box[0];
  o.ps_bb[1] = box[1];
  o.ps_bb[2] = box[2];
  o.ps_bb[3] = box[3];
  o.bb_set = 1;
  // The drawing state as the coordinate blocks of the file left it.
  ps_filestate_reset();
  long long prev[2] = {0, 0};
  for (const PsCoordSystem& b : blocks) {
    ps_applyblock(b, prev[0], prev[1]);
    prev[0] = b.ps_xorg;
    prev[1] = b.ps_yorg;
  }
  ps_commit();
  o.ps_prevorg[0] = c.ps_xorg;
  o.ps_prevorg[1] = c.ps_yorg;
  ps_cs = c;
  o.ps_state = 2;
  return x_end(0);
}

int xdelete() {
  if (cmd_echo(1) != 0) return x_end(-1);
  msg_print("Delete plot objects. Current memory: %lld bytes.\n",
            static_cast<long long>(mem_current));
  if (par_parse(cmdbuf + 7, RHS_LIST, 1) != 0) return x_end(-1);
  PsOutput& o = ps_out_state;
  if (o.ps_state != 2) {
    msg_print("Error: no current plot file.\n");
    return x_end(-1);
  }
  const int n = par.rhs_list_n;
  std::vector<long long> want(static_cast<std::size_t>(n));
  for (int i = 0; i < n; i++) {
    double v = std::trunc(par.rhs_list[i]);
    want[i] = v > 1e15 ? 1000000000000000LL : (v < -1e15 ? -1000000000000000LL : static_cast<long long>(v));
  }
  msg_print("Deleting plot object(s): ");
  for (int i = 0; i < n; i++) msg_print(i == 0 ? "%lld" : ",%lld", want[i]);
  msg_print("\n");
  psclose(0, 0, 1);
  std::vector<std::string> lines;
  if (int r = read_file(o.ps_filename, lines); r != 0) {
    // The file on disk is complete; no plot file is open now.
    if (r == -1) msg_print("Error: can't re-open %s.\n", o.ps_filename);
    o.ps_state = 1;  // closed and patched already: only the state is reset
    psclose(0, 0, 0);
    return x_end(-1);
  }
  std::vector<std::string> keep;
  bool drop = false, block = false;
  int nobj = 0;
  for (const std::string& l : lines) {
    if (is_trailer(l)) break;
    int k = object_number(l);
    if (k >= 1) {
      block = false;
      drop = false;
      for (int i = 0; i < n; i++)
        if (want[i] == k || want[i] == -k) {
          if (want[i] > 0) want[i] = -want[i];
          drop = true;
          break;
        }
      if (!drop) nobj = imax(nobj, k);
    }
    // A coordinate block is kept whatever object it follows.
    if (l == "% define current coordinate system") block = true;
    if (!drop || block) keep.push_back(l);
    if (block && l.compare(0, 12, "%#Parameter:") == 0) block = false;
  }
  std::FILE* fp = rewrite(o.ps_filename, keep);
  if (!fp) {
    msg_print("\nError: can't re-open: %s\n", o.ps_filename);
    o.ps_state = 1;
    psclose(0, 0, 0);
    return x_end(-1);
  }
  o.ps_file = fp;
  o.ps_nobj = nobj;
  o.ps_state = 2;
  bool first = true;
  for (int i = 0; i < n; i++)
    if (want[i] > 0) {
      msg_print(first ? "Ignored: %lld" : ",%lld", want[i]);
      first = false;
    }
  if (!first) msg_print("\n");
  return x_end(0);
}

// ---------------------------------------------------------------------------
// dplot

namespace {

struct DFile {
  std::string name;
  std::vector<std::string> lines;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0, xorg = 0, yorg = 0;
  double dx = 0, dy = 0;  // offsets before scaling
  int nx = 0, ny = 0;     // the new origin on the page
};

bool same_file(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec);
}

}  // namespace

int dplot() {
  if (cmd_echo(1) != 0) return x_end(-1);
  msg_print("Combining PostScript files. Current memory: %lld bytes.\n",
            static_cast<long long>(mem_current));
  auto syntax = []() {
    err_report(ERR_SYNTAX, 1);
    return x_end(-1);
  };
  std::string text(cmdbuf + 5);
  if (text.empty() || text[0] != '(') return syntax();
  int depth = 0;
  std::size_t close = std::string::npos;
  for (std::size_t i = 0; i < text.size(); i++) {
    if (text[i] == '(') depth++;
    else if (text[i] == ')' && --depth == 0) {
      close = i;
      break;
    }
  }
  if (close == std::string::npos || close + 2 > text.size() || text[close + 1] != '=' ||
      close + 2 == text.size())
    return syntax();
  const std::string out = text.substr(close + 2);
  // Items: fn= starts a row, names follow; pxlen=, pylen=, psorg=.
  std::vector<std::vector<DFile>> rows;
  int pxlen = 120, pylen = 80, px = 10, py = 10;
  std::vector<std::string> items;
  {
    std::string body = text.substr(1, close - 1), cur;
    for (char ch : body) {
      if (ch == ',') {
        items.push_back(cur);
        cur.clear();
      } else {
        cur += ch;
      }
    }
    items.push_back(cur);
  }
  for (std::size_t k = 0; k < items.size(); k++) {
    const std::string& it = items[k];
    int v = 0, v2 = 0;
    char tail = 0;
    if (it.compare(0, 3, "fn=") == 0) {
      if (rows.size() == 50) {
        msg_print("Error: exceeded max number of input files.\n");
        return x_end(-2);
      }
      rows.emplace_back();
      if (it.size() == 3) return syntax();
      rows.back().push_back(DFile{it.substr(3), {}});
    } else if (it.compare(0, 5, "pxlen") == 0 || it.compare(0, 5, "pylen") == 0) {
      if (std::sscanf(it.c_str() + 5, "=%d%c", &v, &tail) != 1 || v <= 0) return syntax();
      (it[1] == 'x' ? pxlen : pylen) = v;
    } else if (it.compare(0, 5, "psorg") == 0) {
      if (std::sscanf(it.c_str() + 5, "=%d%c", &v, &tail) != 1 || k + 1 >= items.size() ||
          std::sscanf(items[k + 1].c_str(), "%d%c", &v2, &tail) != 1)
        return syntax();
      px = v;
      py = v2;
      k++;
    } else if (!rows.empty() && !it.empty() && it.find('=') == std::string::npos) {
      if (rows.back().size() == 50) {
        msg_print("Error: exceeded max number of input files.\n");
        return x_end(-2);
      }
      rows.back().push_back(DFile{it, {}});
    } else {
      return syntax();
    }
  }
  if (rows.empty()) {
    msg_print("Error: no input files.\n");
    return x_end(-3);
  }
  // Read every input first: the output is written only from memory, and
  // never over one of the inputs.
  for (auto& row : rows)
    for (DFile& f : row)
      if (same_file(f.name, out)) {
        msg_print("Error: output file is also an input: %s\n", out.c_str());
        return x_end(-1);
      }
  double W = 0, H = 0;
  int rowno = 0;
  for (std::size_t r = rows.size(); r-- > 0;) {
    msg_print("\nRow %d\n", ++rowno);
    double width = 0, height = 0;
    for (DFile& f : rows[r]) {
      msg_print("%s  ", f.name.c_str());
      if (int rd = read_file(f.name.c_str(), f.lines); rd != 0) {
        if (rd == -1) msg_print("--  can't open this file.\n");
        return x_end(-3);
      }
      int seen = 0;
      for (const std::string& l : f.lines) {
        int b[4];
        if (!(seen & 1) && scan_ints(l.c_str(), "%%BoundingBox:", 4, b)) {
          f.x0 = b[0];
          f.y0 = b[1];
          f.x1 = b[2];
          f.y1 = b[3];
          seen |= 1;
        } else if (!(seen & 2) && scan_ints(l.c_str(), "/xorg", 1, &f.xorg)) {
          seen |= 2;
        } else if (!(seen & 4) && scan_ints(l.c_str(), "/yorg", 1, &f.yorg)) {
          seen |= 4;
        }
        if (seen == 7) break;
      }
      if (seen != 7) {
        msg_print("--  can't find bounding box, xorg or yorg coordinates.\n");
        return x_end(-3);
      }
      msg_print("bounding box: %3d %3d %3d %3d", f.x0, f.y0, f.x1, f.y1);
      msg_print("  xorg%4d  yorg%4d\n", f.xorg, f.yorg);
      f.dx = width + f.xorg - f.x0;
      f.dy = H + f.yorg - f.y0;
      width += f.x1 - f.x0;
      height = dmax(height, f.y1 - f.y0);
    }
    W = dmax(W, width);
    H += height;
  }
  if (!(W > 0 && H > 0)) return x_end(-3);
  const double xs = pxlen * ps_mm / W, ys = pylen * ps_mm / H;
  // The page area, and each file's box where its whole-point origin puts
  // it, rounded outward: the box holds everything drawn.
  double bb[4] = {static_cast<double>(px), static_cast<double>(py), px + W * xs, py + H * ys};
  for (auto& row : rows)
    for (DFile& f : row) {
      f.nx = static_cast<int>(std::trunc(f.dx * xs + px));
      f.ny = static_cast<int>(std::trunc(f.dy * ys + py));
      bb[0] = dmin(bb[0], f.nx + (f.x0 - f.xorg) * xs);
      bb[1] = dmin(bb[1], f.ny + (f.y0 - f.yorg) * ys);
      bb[2] = dmax(bb[2], f.nx + (f.x1 - f.xorg) * xs);
      bb[3] = dmax(bb[3], f.ny + (f.y1 - f.yorg) * ys);
    }
  const int bx0 = static_cast<int>(std::floor(bb[0])), by0 = static_cast<int>(std::floor(bb[1]));
  const int bx1 = static_cast<int>(std::ceil(bb[2])), by1 = static_cast<int>(std::ceil(bb[3]));
  msg_print("\nNew bounding box: %d %d %d %d", bx0, by0, bx1, by1);
  msg_print("\nScaled with xscale = %g  yscale = %g\n", xs, ys);
  msg_print("\nCopying input file(s) into output file: %s\n", out.c_str());
  std::string tmp, target;
  std::FILE* fp = open_out(out.c_str(), tmp, target);
  if (!fp) {
    msg_print("Error: can't open %s\n", out.c_str());
    return syntax();
  }
  std::fprintf(fp, "%%!PS-Adobe-2.0 EPSF-1.2\n");
  std::fprintf(fp, "%%%%BoundingBox: %d %d %d %d\n\n", bx0, by0, bx1, by1);
  std::fprintf(fp, "%% changed: global scaling\n");
  std::fprintf(fp, "/sfx %5.2f def\n", xs);
  std::fprintf(fp, "/sfy %5.2f def\n", ys);
  for (std::size_t r = rows.size(); r-- > 0;)
    for (const DFile& f : rows[r]) {
      std::fprintf(fp, "\n%% input file: %s\n", f.name.c_str());
      std::fprintf(fp, "gsave %% added\n");
      // Each file leaves its dictionary on the stack: the depth of before
      // it is restored after it, so any number of files combine.
      std::fprintf(fp, "countdictstack %% added\n");
      int xseen = 0, yseen = 0, scales = 0;
      for (const std::string& l : f.lines) {
        if (is_trailer(l) || l.compare(0, 3, "/sf") == 0 ||
            (l.size() > 1 && l.compare(1, 9, "!PS-Adobe") == 0) ||
            (l.size() > 2 && l.compare(2, 11, "BoundingBox") == 0))
          continue;
        if (l.compare(0, 5, "/xorg") == 0 && xseen++ == 0) {
          std::fprintf(fp, "/xorg %d def %% changed\n", f.nx);
          continue;
        }
        if (l.compare(0, 5, "/yorg") == 0 && yseen++ == 0) {
          std::fprintf(fp, "/yorg %d def %% changed\n", f.ny);
          continue;
        }
        // Later coordinate blocks keep their translation and are not
        // scaled a second time.
        if (l == "sfx sfy scale" && scales++ > 0) continue;
        std::fprintf(fp, "%s\n", l.c_str());
      }
      std::fprintf(fp, "countdictstack exch sub {end} repeat %% added\n");
      std::fprintf(fp, "grestore %% added\n");
    }
  std::fprintf(fp, "showpage\n");
  bool ok = !std::ferror(fp);
  if (std::fclose(fp) != 0) ok = false;
  if (!ok || (!tmp.empty() && std::rename(tmp.c_str(), target.c_str()) != 0)) {
    if (!tmp.empty()) std::remove(tmp.c_str());
    msg_print("Error: can't write to: %s\n", out.c_str());
    return x_end(-1);
  }
  return x_end(0);
}
