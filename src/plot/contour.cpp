// Contour plots (plotc): a user function of two arguments evaluated on a
// grid over the user ranges; the lines of the levels of x= are traced
// through the grid cells side by side, each cell side crossed once per
// level (a bitmap remembers the sides already used), and drawn as paths,
// optionally filled with gray.
#include "core/cmd.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "data/datamatrix.h"
#include "expr/compile.h"
#include "expr/integ.h"
#include "expr/ufunc.h"
#include "plot/contour.h"
#include "plot/lineplot.h"
#include "plot/ps.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace {

struct Grid {
  int NX = 0, NY = 0, L = 0;
  const float* z = nullptr;
  unsigned char* bits = nullptr;
  const double* lev = nullptr;
  double zv(int i, int j) const { return z[static_cast<std::int64_t>(j - 1) * NX + (i - 1)]; }
  // Values above 1,000,000 and values that are not finite are undefined.
  bool def(int i, int j) const {
    double v = zv(i, j);
    return std::isfinite(v) && v <= 1000000.0;
  }
};

// A cell side: kind 0 from (i, j) to (i + 1, j), kind 1 from (i, j) to
// (i, j + 1).
struct Side {
  int kind, i, j;
  bool operator==(const Side& o) const { return kind == o.kind && i == o.i && j == o.j; }
};

std::int64_t bitpos(const Grid& g, int level, const Side& s) {
  std::int64_t pos = (static_cast<std::int64_t>(level - 1) * g.NY + (s.j - 1)) * g.NX + s.i;
  return 2 * pos + (s.kind + 1) - 3;
}
bool used(const Grid& g, int level, const Side& s) {
  std::int64_t b = bitpos(g, level, s);
  return (g.bits[b >> 3] & (128 >> (b & 7))) != 0;
}
void mark(const Grid& g, int level, const Side& s) {
  std::int64_t b = bitpos(g, level, s);
  g.bits[b >> 3] = static_cast<unsigned char>(g.bits[b >> 3] | (128 >> (b & 7)));
}

bool valid(const Grid& g, const Side& s) {
  if (s.i < 1 || s.j < 1) return false;
  return s.kind == 0 ? (s.i < g.NX && s.j <= g.NY) : (s.i <= g.NX && s.j < g.NY);
}

// Whether level c crosses the side, and where (grid coordinates).
bool crossing(const Grid& g, double c, const Side& s, double* x, double* y) {
  if (!valid(g, s)) return false;
  int i2 = s.kind == 0 ? s.i + 1 : s.i, j2 = s.kind == 0 ? s.j : s.j + 1;
  if (!g.def(s.i, s.j) || !g.def(i2, j2)) return false;
  double a = g.zv(s.i, s.j), b = g.zv(i2, j2);
  if ((a > c) == (b > c)) return false;
  double t = (c - a) / (b - a);
  *x = s.i + (s.kind == 0 ? t : 0);
  *y = s.j + (s.kind == 1 ? t : 0);
  return true;
}

// The sides of cell (i, j): bottom, right, top, left.
void cell_sides(int i, int j, Side out[4]) {
  out[0] = {0, i, j};
  out[1] = {1, i + 1, j};
  out[2] = {0, i, j + 1};
  out[3] = {1, i, j};
}

// The cells next to a side (the first below or left of it).
void side_cells(const Side& s, int c[2][2]) {
  if (s.kind == 0) {
    c[0][0] = s.i;
    c[0][1] = s.j - 1;
    c[1][0] = s.i;
    c[1][1] = s.j;
  } else {
    c[0][0] = s.i - 1;
    c[0][1] = s.j;
    c[1][0] = s.i;
    c[1][1] = s.j;
  }
}

bool cell_ok(const Grid& g, int i, int j) { return i >= 1 && j >= 1 && i < g.NX && j < g.NY; }

// The side by which a line entering cell (ci, cj) through side s leaves
// it; false at a dead end.  In a saddle cell (all four sides crossed) the
// corners on the other side of the level than the cell's mean are cut off.
bool exit_side(const Grid& g, int level, double c, int ci, int cj, const Side& s, Side* out) {
  Side sd[4];
  cell_sides(ci, cj, sd);
  bool cr[4];
  int ncr = 0, in = -1;
  double x, y;
  for (int k = 0; k < 4; k++) {
    cr[k] = crossing(g, c, sd[k], &x, &y);
    if (cr[k]) ncr++;
    if (sd[k] == s) in = k;
  }
  if (in < 0) return false;
  if (ncr == 4) {
    double z00 = g.zv(ci, cj), z10 = g.zv(ci + 1, cj), z11 = g.zv(ci + 1, cj + 1),
           z01 = g.zv(ci, cj + 1);
    bool centre = (z00 + z10 + z11 + z01) / 4 > c;
    // Corners bottom left, bottom right, top right, top left with the two
    // sides each touches.
    const bool above[4] = {z00 > c, z10 > c, z11 > c, z01 > c};
    const int touch[4][2] = {{0, 3}, {0, 1}, {2, 1}, {2, 3}};
    for (int k = 0; k < 4; k++) {
      if (above[k] == centre) continue;
      int a = touch[k][0], b = touch[k][1];
      int other = a == in ? b : (b == in ? a : -1);
      if (other < 0) continue;
      if (used(g, level, sd[other])) return false;
      *out = sd[other];
      return true;
    }
    return false;
  }
  for (int k = 0; k < 4; k++) {
    if (k == in || !cr[k] || used(g, level, sd[k])) continue;
    *out = sd[k];
    return true;
  }
  return false;
}

struct Pt {
  double x, y;
};

// Follows the line from side s into the cell (ci, cj) until it ends or
// comes back to stop; appends the crossings; true when it came back.
bool follow(const Grid& g, int level, double c, Side s, int ci, int cj, const Side& stop,
            std::vector<Pt>& pts) {
  for (;;) {
    if (!cell_ok(g, ci, cj)) return false;
    Side nx;
    if (!exit_side(g, level, c, ci, cj, s, &nx)) {
      // The start side is marked: a line around one cell comes back to it.
      Side sd[4];
      cell_sides(ci, cj, sd);
      for (int k = 0; k < 4; k++)
        if (sd[k] == stop && !(s == stop)) {
          double x, y;
          if (crossing(g, c, stop, &x, &y)) {
            pts.push_back({x, y});
            return true;
          }
        }
      return false;
    }
    double x, y;
    crossing(g, c, nx, &x, &y);
    pts.push_back({x, y});
    mark(g, level, nx);
    int cc[2][2];
    side_cells(nx, cc);
    int k = (cc[0][0] == ci && cc[0][1] == cj) ? 1 : 0;
    s = nx;
    ci = cc[k][0];
    cj = cc[k][1];
  }
}

bool gray_fill() { return par.gs_set && par.gs >= 0 && par.gs <= 1; }

// Page coordinates of grid position (x, y).
void page_xy(double x, double y, double* X, double* Y) {
  const PsCoordSystem& cs = ps_cs;
  *X = ps_mm * cs.ps_pxlen * (x - 1) * (cs.ps_xrange / contour_nx) / cs.ps_xrange;
  *Y = ps_mm * cs.ps_pylen * (y - 1) * (cs.ps_yrange / contour_ny) / cs.ps_yrange;
}

// How a line from S to E (page points) closes to a filled region: 0 by
// itself (its ends meet in x or in y), 1 ... 4 through the corner lower
// left, upper left, lower right, upper right of the plot area (*cx, *cy),
// -1 not at all.
int fill_close(double sx, double sy, double X, double Y, double* cx, double* cy) {
  const PsCoordSystem& cs = ps_cs;
  const double W = cs.ps_plotw, H = cs.ps_ploth;
  const double e = 0.001;
  if (!(std::fabs(X - sx) > e && std::fabs(Y - sy) > e)) return 0;
  auto left = [e](double u) { return std::fabs(u) <= e; };
  auto right = [e, W](double u) { return std::fabs(u - W) <= e; };
  auto bottom = [e](double v) { return std::fabs(v) <= e; };
  auto top = [e, H](double v) { return std::fabs(v - H) <= e; };
  auto pair = [&](auto fa, auto fb) { return (fa(sx) && fb(Y)) || (fa(X) && fb(sy)); };
  int k = pair(left, bottom) ? 1 : pair(left, top) ? 2 : pair(right, bottom) ? 3 : pair(right, top) ? 4 : -1;
  *cx = k == 3 || k == 4 ? W : 0;
  *cy = k == 2 || k == 4 ? H : 0;
  return k;
}

}  // namespace

void plotc_draw(double x, double y, int code, int level) {
  static double sx = 0, sy = 0;
  const PsCoordSystem& cs = ps_cs;
  const double W = cs.ps_plotw, H = cs.ps_ploth;
  double X, Y;
  page_xy(x, y, &X, &Y);
  switch (code) {
    case 1:
      ps_out("%4.2lf %4.2lf l\n", X, Y);
      ps_tline(X, Y);
      break;
    case 2:
    case 3:
      ps_out("gsave %% level(%d) = %g\n", level, contour_levels[level - 1]);
      ps_push();
      ps_linewidth(par.lw);
      ps_dash(par.lt);
      ps_out("%4.2lf %4.2lf m\n", X, Y);
      ps_tmove(X, Y);
      sx = X;
      sy = Y;
      break;
    case 4:
    case 5: {
      ps_out("%4.2lf %4.2lf l\n", X, Y);
      ps_tline(X, Y);
      if (gray_fill()) {
        double cx, cy;
        const int k = fill_close(sx, sy, X, Y, &cx, &cy);
        if (k == 1) ps_out("0 0 l %% aaa\n");
        else if (k == 2) ps_out("0 %5.2lf l %% bbb\n", H);
        else if (k == 3) ps_out("%5.2lf 0 l %% ccc\n", W);
        else if (k == 4) ps_out("%5.2lf %5.2lf l %% ddd\n", W, H);
        if (k >= 1) ps_tline(cx, cy);
        if (k >= 0) ps_grayfill(par.gs * (1 + (1.0 - level) / contour_nlevels));
      }
      ps_stroke();
      ps_grestore();
      break;
    }
    default:
      ps_out("%% cont_draw n=%d level=%d\n", code, level);
  }
}

int contour_nx = 10, contour_ny = 10, contour_nlevels = 0;
const double* contour_levels = nullptr;

void plotc_trace(const float* z, int NX, int NY, const double* levels, int L, unsigned char* bits) {
  Grid g;
  g.NX = NX;
  g.NY = NY;
  g.L = L;
  g.z = z;
  g.bits = bits;
  g.lev = levels;
  std::vector<Pt> fwd, back;
  // With gray fills the lines are held back: the filled regions are
  // painted first, the one of largest area first, so that a region inside
  // another is painted over it and keeps its own gray; the lines that are
  // not filled follow in the order traced, over the fills.
  struct Held {
    int level;
    bool closed;
    std::size_t begin, end;
    double area;  // of the filled region in page points; -1 not filled
  };
  const bool hold = gray_fill();
  BookedVec<Held> held;
  BookedVec<Pt> heldpts;
  auto emit = [](const Pt* pts, std::size_t n, bool closed, int level) {
    for (std::size_t k = 0; k < n; k++) {
      int code = k == 0 ? 3 : (k + 1 == n ? (closed ? 5 : 4) : 1);
      plotc_draw(pts[k].x, pts[k].y, code, level);
    }
  };
  for (int level = 1; level <= L; level++) {
    const double c = levels[level - 1];
    for (int kind = 0; kind < 2; kind++)
      for (int j = 1; j <= NY; j++)
        for (int i = 1; i <= NX; i++) {
          Side s{kind, i, j};
          double x0, y0;
          if (!crossing(g, c, s, &x0, &y0) || used(g, level, s)) continue;
          mark(g, level, s);
          int cc[2][2];
          side_cells(s, cc);
          fwd.clear();
          back.clear();
          bool closed = follow(g, level, c, s, cc[1][0], cc[1][1], s, fwd);
          if (!closed) follow(g, level, c, s, cc[0][0], cc[0][1], s, back);
          // The line: the backward part reversed, the start, the forward part.
          std::vector<Pt> line;
          line.reserve(back.size() + fwd.size() + 1);
          for (auto it = back.rbegin(); it != back.rend(); ++it) line.push_back(*it);
          line.push_back({x0, y0});
          for (const Pt& p : fwd) line.push_back(p);
          if (line.size() < 2) continue;
          if (!hold) {
            emit(line.data(), line.size(), closed, level);
            continue;
          }
          // The region as plotc_draw closes it, in page points.
          std::vector<Pt> pg(line.size());
          for (std::size_t k = 0; k < line.size(); k++) page_xy(line[k].x, line[k].y, &pg[k].x, &pg[k].y);
          double cx, cy, area = -1;
          const int close = fill_close(pg.front().x, pg.front().y, pg.back().x, pg.back().y, &cx, &cy);
          if (close >= 0) {
            if (close >= 1) pg.push_back({cx, cy});
            double a = 0;
            for (std::size_t k = 0; k < pg.size(); k++) {
              const Pt& p = pg[k];
              const Pt& q = pg[(k + 1) % pg.size()];
              a += p.x * q.y - q.x * p.y;
            }
            area = std::fabs(a) / 2;
          }
          const std::size_t at = heldpts.size();
          if (!held.push_back({level, closed, at, at + line.size(), area}) || !heldpts.resize(at + line.size()))
            throw std::bad_alloc();
          std::copy(line.begin(), line.end(), heldpts.begin() + at);
        }
  }
  if (!hold) return;
  std::vector<std::size_t> order;
  for (std::size_t k = 0; k < held.size(); k++)
    if (held[k].area >= 0) order.push_back(k);
  // Equal areas keep the order traced.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return held[a].area > held[b].area || (held[a].area == held[b].area && a < b);
  });
  for (std::size_t k = 0; k < held.size(); k++)
    if (held[k].area < 0) order.push_back(k);
  for (std::size_t k : order) {
    const Held& h = held[k];
    emit(heldpts.data() + h.begin, h.end - h.begin, h.closed, h.level);
  }
}

int plotc() {
  if (ps_cmdstart(2) != 0) return ps_cmdend(-1);
  msg_print("Contour plot.\n");
  if (par_parse(cmdbuf + 5, RHS_FUNC, 1) != 0) return ps_cmdend(-1);
  if (ps_funccheck(2, par.t_n >= 1) != 0) return ps_cmdend(-1);
  ni_used = -1;
  int nx = par.nn_set ? par.nn : 10, ny = par.nn_set ? par.nn2 : 10;
  if (nx < 1 || ny < 1) nx = ny = 10;
  const std::int64_t NX = static_cast<std::int64_t>(nx) + 1, NY = static_cast<std::int64_t>(ny) + 1;
  const std::int64_t L = par.t_n;
  const std::int64_t npts = NX * NY;
  BookedVec<float> z;
  BookedVec<unsigned char> bits;
  if (npts > 400000000 || npts * 2 * L > (static_cast<std::int64_t>(1) << 40) ||
      !z.resize(static_cast<std::size_t>(npts)) ||
      !bits.resize(static_cast<std::size_t>(npts * 2 * L / 8 + 1))) {
    err_report(ERR_NOMEM, 1);
    return ps_cmdend(-1);
  }
  const PsCoordSystem& c = ps_cs;
  const double dx = c.ps_xrange / nx, dy = c.ps_yrange / ny;
  for (std::int64_t j = 1; j <= NY; j++)
    for (std::int64_t i = 1; i <= NX; i++) {
      double a[2] = {c.ps_xmin + static_cast<double>(i - 1) * dx,
                     c.ps_ymin + static_cast<double>(j - 1) * dy};
      double f = 0;
      int rc = uf_eval(&f, 2, a, 0, 1, nullptr, nullptr, nullptr);
      if (rc != 0) {
        msg_print("Can't evaluate function.\n");
        ex_eerror(rc);
        return ps_cmdend(-1);
      }
      z[static_cast<std::size_t>((j - 1) * NX + (i - 1))] = static_cast<float>(f);
    }
  contour_nx = nx;
  contour_ny = ny;
  contour_nlevels = static_cast<int>(L);
  contour_levels = par.t.data();
  ps_begin();
  ps_objline(cmdbuf);
  plotc_trace(z.data(), static_cast<int>(NX), static_cast<int>(NY), par.t.data(),
              static_cast<int>(L), bits.data());
  contour_levels = nullptr;
  return ps_cmdend(0);
}
