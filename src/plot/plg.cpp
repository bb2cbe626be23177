// Graph drawing (plg): nodes with a position, shape, fill and label, and
// edges between them as straight lines, lines bent at one or two quarter
// circles, or loops, with arrow heads and labels, drawn item by item into
// the current plot file as one object.  Every item is checked before
// anything is written, so a failed command leaves the file as it was.
#include "plot/plg.h"
#include "core/cmd.h"
#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/shared.h"
#include "plot/ps.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;

// A node as the first pass of plg keeps it, so it outlives the shared par that the next item
// overwrites. ha is half the height or the radius, hb half the width; for shapes 1 and 2 plg makes
// them equal.
struct Node {
  int number = 0, shape = 1;
  double x = 0, y = 0, ha = 0, hb = 0;  // centre (user), half sizes (mm)
  std::string text;
  double fs = 0;
  int lt = 1;
  double lw = 0.2, gray = 1;
};

struct Item {
  bool node;
  std::string text;  // the item as typed
  std::string args;  // "(...)=p,q" for the parameter parser
};

// Splits the items: each starts after "plg(", after "nmax=k," or after the
// comma that ends the item before it, so "node" or "edge" inside a label is
// never taken for an item.
bool split_items(const char* s, std::vector<Item>& items, int* nmax) {
  const char* p = s;
  // An nmax outside 1 to 1000000, or not followed by a comma or ")", leaves p where it is, and the
  // loop below then rejects the text as neither node nor edge.
  if (std::strncmp(p, "nmax=", 5) == 0) {
    char* e = nullptr;
    long v = std::strtol(p + 5, &e, 10);
    if (e != p + 5 && v > 0 && v <= 1000000 && (*e == ',' || *e == ')')) {
      *nmax = static_cast<int>(v);
      p = *e == ',' ? e + 1 : e;
    }
  }
  while (*p && *p != ')') {
    bool node = std::strncmp(p, "node(", 5) == 0;
    if (!node && std::strncmp(p, "edge(", 5) != 0) return false;
    const char* start = p;
    // The first ")" has to be the one before "=", so a label holding a ")" normally makes the
    // whole command a syntax error.
    const char* close = std::strchr(p + 5, ')');
    if (!close || close[1] != '=') return false;
    // Two numbers.
    const char* q = close + 2;
    // strtod serves here just to find where the numbers end; the values are read later from args.
    // In "node()=2,3,edge(" the first comma parts the two numbers and the second ends the item.
    char* e = nullptr;
    std::strtod(q, &e);
    if (e == q || *e != ',') return false;
    q = e + 1;
    std::strtod(q, &e);
    if (e == q) return false;
    if (*e != ',' && !(*e == ')' && e[1] == '\0')) return false;
    const char* end = e;
    // "node" and "edge" both have four letters, so start + 4 is the opening bracket: "node()=2,3"
    // gives the args "()=2,3".
    items.push_back({node, std::string(start, end), std::string(start + 4, end)});
    p = *e == ',' ? e + 1 : e;
  }
  return *p == ')' && p[1] == '\0';
}

// Page geometry of a node: centre, I (half height or radius), J.
struct Geo {
  double X, Y, I, J;
  int shape;
};

Geo geo(const Node& n) {
  return {ps_xpage(n.x), ps_ypage(n.y), n.ha * ps_mm, n.hb * ps_mm, n.shape};
}
// Horizontal distance from the centre to the outline, for placing bent edges. Shape 3 with I = 10
// and J = 20 reaches out 30; shape 4 with the same values reaches 20.
double hext(const Geo& g) { return g.shape == 3 ? g.J + g.I : g.J; }

// Opens a gsave that finish() closes, so dash and line width do not leak into the next item. Each
// call needs its finish().
void style(int lt, double lw) {
  ps_gsave();
  ps_dash(lt);
  ps_linewidth(lw);
}

void line(double x0, double y0, double x1, double y1) {
  ps_pmoveto(x0, y0);
  ps_plineto(x1, y1);
}

// Written as raw text, so ps_tarc has to repeat the arc for the writer's followed path. PostScript
// joins an arc to an existing current point with a straight line; passing stroke empties the path
// and so prevents that line before a second arc.
void arc(double cx, double cy, double r, int a1, int a2, bool stroke) {
  ps_out("%5.2lf %5.2lf %5.2lf %d %d arc\n", cx, cy, r, a1, a2);
  ps_tarc(cx, cy, r, a1, a2);
  if (stroke) ps_stroke();
}

void finish() {
  ps_stroke();
  ps_grestore();
}

// The tip is at (x, y) and the head points along rot degrees. Unscaled it is 7 long and 4 wide,
// with the back notched to 6. Its farthest corner lies sqrt(49 + 4) = 7.28 from the tip, so the
// marked half size of 7.3 times the larger scale covers it at any rotation.
void arrow(double x, double y, double sx, double sy, double rot) {
  ps_out("gsave\n%5.2lf %5.2lf m\n", x, y);
  ps_push();
  if (rot != 0) ps_out("%5.2lf rotate\n", rot);
  ps_out("%5.2lf %5.2lf scale\n", sx, sy);
  ps_out("-7 2 rl\n1 -2 rl\n-1 -2 rl\n");
  ps_out("closepath\nfill\nstroke\ngrestore\n");
  ps_markround(x, y, 7.3 * dmax(std::fabs(sx), std::fabs(sy)));
  ps_pop();
}

// Paints a white box centred on (x, y) and the number over it, so it must follow the stroke of the
// edge it interrupts. The width is estimated from the character count: "12" at size 2 gives h =
// 5.67 and e = 5.67, a box 11.34 points square.
void label(double value, double size, double x, double y) {
  char t[64];
  std::snprintf(t, sizeof t, "%lg", value);
  const double k = static_cast<double>(std::strlen(t)), h = size * ps_mm, e = k * h / 2;
  ps_out("gsave\n%5.2lf %5.2lf m\n", x, y);
  ps_push();
  ps_out("%5.2lf %5.2lf rm\n", -e, -h);
  ps_out("0 %5.2lf rl\n", 2 * h);
  ps_out("%5.2lf 0 rl\n", 2 * e);
  ps_out("0 %5.2lf rl\n", -2 * h);
  ps_out("%5.2lf 0 rl\n", -2 * e);
  ps_out("closepath\ngsave\n1 setgray\nfill\ngrestore\n");
  // After the grestore the current point is again the lower left corner of the box; moving by (e,
  // h / 2) puts the baseline at the middle, h / 2 below the centre.
  ps_out("gsave\n%5.2lf %5.2lf rm\n", e, h / 2);
  ps_out("/fsiz %5.2lf def FT (%lg) center show\ngrestore\n", 1.5 * h, value);
  ps_markround(x, y, dmax(e, h) + 1.5 * h);
  ps_out("grestore\n");
  ps_pop();
}

void draw_node(const Node& n) {
  Geo g = geo(n);
  style(n.lt, n.lw);
  const double X = g.X, Y = g.Y, I = g.I, J = g.J;
  // Writes the move and follows it in the writer's state; doing one without the other would put
  // the recorded extent out of step with the file.
  auto rm = [](double dx, double dy) {
    ps_out("%5.2lf %5.2lf rm\n", dx, dy);
    ps_rmoveto(dx, dy);
  };
  auto rl = [](double dx, double dy, const char* f) { ps_rlineto(dx, dy, f); };
  switch (n.shape) {
    case 3:
      // The second move starts a new subpath at the top right corner. It runs along the top and
      // round the left end, and the right arc adds the joining line along the bottom, so this
      // subpath encloses the full shape for the fill.
      ps_pmoveto(X, Y);
      rm(-J, -I);
      rl(2 * J, 0, "%5.2lf 0 rl\n");
      rm(0, 2 * I);
      rl(-2 * J, 0, "%5.2lf 0 rl\n");
      ps_out("%5.2lf %5.2lf %5.2lf 90 270 arc\n", X - J, Y, I);
      ps_tarc(X - J, Y, I, 90, 270);
      ps_out("%5.2lf %5.2lf %5.2lf 270 90 arc\n", X + J, Y, I);
      ps_tarc(X + J, Y, I, 270, 90);
      break;
    case 2:
    case 4: {
      // A square is the rectangle with its half width the half height.
      const double K = n.shape == 2 ? I : J;
      // From the centre to the lower left corner, then up, right and down; closepath draws the
      // bottom side.
      ps_pmoveto(X, Y);
      rm(-K, -I);
      rl(0, 2 * I, "0 %5.2lf rl\n");
      rl(2 * K, 0, "%5.2lf 0 rl\n");
      rl(0, -2 * I, "0 %5.2lf rl\n");
      ps_closepath();
      break;
    }
    default:
      ps_out("%5.2lf %5.2lf %5.2lf 0 360 arc\n", X, Y, I);
      ps_tarc(X, Y, I, 0, 360);
  }
  // The fill uses up the path, so it runs inside its own gsave and the outline is still there for
  // finish() to stroke on top.
  ps_gsave();
  ps_grayfill(n.gray);
  ps_grestore();
  finish();
  // A text takes precedence over the node number, and a number of 0 or less is not shown. A font
  // size of 0 suppresses both.
  if (n.fs > 0) {
    if (!n.text.empty())
      ps_text(X, Y - n.fs * ps_mm / 2, n.text.c_str(), 1.5 * n.fs * ps_mm, 1, 0, 1);
    else if (n.number > 0)
      ps_numlabel(n.number, n.x, n.y, n.fs, 0);
  }
}

// A route of a bent edge: arcs, legs (the last into the target), the
// arrow tip and rotation, and the label point.
struct Route {
  // One arc goes with two legs and two arcs with three. Array entries at or beyond the counts
  // carry no meaning.
  int narcs = 0, nlegs = 0;
  double ax[2], ay[2];
  int a1[2], a2[2];
  double lx0[3], ly0[3], lx1[3], ly1[3];
  // Direction of the last leg in degrees, counterclockwise from the right: 90 means the arrow
  // points up.
  double rot = 0;
};

void add_arc(Route& r, double cx, double cy, int a1, int a2) {
  r.ax[r.narcs] = cx;
  r.ay[r.narcs] = cy;
  r.a1[r.narcs] = a1;
  r.a2[r.narcs] = a2;
  r.narcs++;
}
// Order matters to draw_edge: the last leg added is shortened for the arrow head and carries its
// tip, and the middle one of three carries the label.
void add_leg(Route& r, double x0, double y0, double x1, double y1) {
  r.lx0[r.nlegs] = x0;
  r.ly0[r.nlegs] = y0;
  r.lx1[r.nlegs] = x1;
  r.ly1[r.nlegs] = y1;
  r.nlegs++;
}

// The first route whose condition holds; false when none does.
bool bent_route(const Geo& s, const Geo& tg, double r, double A, bool positive, Route& R) {
  // (t, u) is the centre of the source and (v, w) that of the target, with y growing upward.
  const double t = s.X, u = s.Y, v = tg.X, w = tg.Y;
  const double Is = s.I, It = tg.I, Hs = hext(s), Ht = hext(tg);
  R = Route();
  // Positive routes run counterclockwise from source to target, the others clockwise. The
  // conditions overlap, so the order of the tests decides which route is taken.
  if (positive) {
    // One turn, right and then up. With nodes of radius 10 at (0, 0) and (100, 80) and r = 20, the
    // arc is centred on (80, 20) and the legs are (10, 0) to (80, 0) and (100, 20) to (100, 70).
    if (t + Hs + r <= v && u + r + It <= w) {
      add_arc(R, v - r, u + r, 270, 360);
      add_leg(R, t + Hs, u, v - r, u);
      add_leg(R, v, u + r, v, w - It);
      R.rot = 90;
    } else if (u + 2 * r <= w && v + Ht > t) {
      // A detour round the right of both nodes. Adding A leaves the last leg at least as long as
      // the arrow head. For radius 10 nodes at (0, 0) and (0, 100), r = 20 and A = 5, X is 15, the
      // middle leg runs at x = 35, and the last leg goes from 15 to 10.
      double X = dmax(t + Hs, v + Ht) + A;
      add_arc(R, X, u + r, 270, 360);
      add_arc(R, X, w - r, 0, 90);
      add_leg(R, t + Hs, u, X, u);
      add_leg(R, X + r, u + r, X + r, w - r);
      add_leg(R, X, w, v + Ht, w);
      R.rot = 180;
    } else if (t + r + Ht <= v && w + r + Is <= u) {
      add_arc(R, t + r, w + r, 180, 270);
      add_leg(R, t, u - Is, t, w + r);
      add_leg(R, t + r, w, v - Ht, w);
      R.rot = 0;
    } else if (t + 2 * r <= v) {
      // The same detour below both nodes, leaving and entering through their lower sides.
      double Y = dmin(u - Is, w - It) - A;
      add_arc(R, t + r, Y, 180, 270);
      add_arc(R, v - r, Y, 270, 360);
      add_leg(R, t, u - Is, t, Y);
      add_leg(R, t + r, Y - r, v - r, Y - r);
      add_leg(R, v, Y, v, w - It);
      R.rot = 90;
    } else if (v + r <= t - Hs && w + It + r <= u) {
      add_arc(R, v + r, u - r, 90, 180);
      add_leg(R, t - Hs, u, v + r, u);
      add_leg(R, v, u - r, v, w + It);
      R.rot = 270;
    } else if (w + 2 * r <= u) {
      double X = dmin(t - Hs, v - Ht) - A;
      add_arc(R, X, u - r, 90, 180);
      add_arc(R, X, w + r, 180, 270);
      add_leg(R, t - Hs, u, X, u);
      add_leg(R, X - r, u - r, X - r, w + r);
      add_leg(R, X, w, v - Ht, w);
      R.rot = 0;
    } else if (u + Is + r <= w && v + Ht + r <= t) {
      add_arc(R, t - r, w - r, 0, 90);
      add_leg(R, t, u + Is, t, w - r);
      add_leg(R, t - r, w, v + Ht, w);
      R.rot = 180;
    } else if (v + 2 * r <= t) {
      double Y = dmax(u + Is, w + It) + A;
      add_arc(R, t - r, Y, 0, 90);
      add_arc(R, v + r, Y, 90, 180);
      add_leg(R, t, u + Is, t, Y);
      add_leg(R, t - r, Y + r, v + r, Y + r);
      add_leg(R, v, Y, v, w + It);
      R.rot = 270;
    } else {
      return false;
    }
    return true;
  }
  if (u + Is + r <= w && t + r + Ht <= v) {
    // Arc angles always increase, as "arc" draws counterclockwise, although this route is
    // travelled the other way. That does no harm because each leg is a subpath of its own.
    add_arc(R, t + r, w - r, 90, 180);
    add_leg(R, t, u + Is, t, w - r);
    add_leg(R, t + r, w, v - Ht, w);
    R.rot = 0;
  } else if (t + Hs + r <= v && w + It + r <= u) {
    add_arc(R, v - r, u - r, 0, 90);
    add_leg(R, t + Hs, u, v - r, u);
    add_leg(R, v, u - r, v, w + It);
    R.rot = 270;
  } else if (v + Ht + r <= t && w + r + Is <= u) {
    add_arc(R, t - r, w + r, 270, 360);
    add_leg(R, t, u - Is, t, w + r);
    add_leg(R, t - r, w, v + Ht, w);
    R.rot = 180;
  } else if (v + r <= t - Hs && u + r + It <= w) {
    add_arc(R, v + r, u + r, 180, 270);
    add_leg(R, t - Hs, u, v + r, u);
    add_leg(R, v, u + r, v, w - It);
    R.rot = 90;
  } else if (u + 2 * r <= w) {
    double X = dmin(t - Hs, v - Ht) - A;
    add_arc(R, X, u + r, 180, 270);
    add_arc(R, X, w - r, 90, 180);
    add_leg(R, t - Hs, u, X, u);
    add_leg(R, X - r, u + r, X - r, w - r);
    add_leg(R, X, w, v - Ht, w);
    R.rot = 0;
  } else if (t + 2 * r <= v) {
    double Y = dmax(u + Is, w + It) + A;
    add_arc(R, t + r, Y, 90, 180);
    add_arc(R, v - r, Y, 0, 90);
    add_leg(R, t, u + Is, t, Y);
    add_leg(R, t + r, Y + r, v - r, Y + r);
    add_leg(R, v, Y, v, w + It);
    R.rot = 270;
  } else if (w + 2 * r <= u) {
    double X = dmax(t + Hs, v + Ht) + A;
    add_arc(R, X, u - r, 0, 90);
    add_arc(R, X, w + r, 270, 360);
    add_leg(R, t + Hs, u, X, u);
    add_leg(R, X + r, u - r, X + r, w + r);
    add_leg(R, X, w, v + Ht, w);
    R.rot = 180;
  } else if (v + 2 * r <= t) {
    double Y = dmin(u - Is, w - It) - A;
    add_arc(R, t - r, Y, 270, 360);
    add_arc(R, v + r, Y, 180, 270);
    add_leg(R, t, u - Is, t, Y);
    add_leg(R, t - r, Y - r, v + r, Y - r);
    add_leg(R, v, Y, v, w - It);
    R.rot = 90;
  } else {
    // Reached when the centres are less than 2 * r apart both across and up, which leaves no room
    // for two turns.
    return false;
  }
  return true;
}

// The point where a straight edge from (t, u) meets the target's outline,
// and the direction of the arrow there.
void straight_end(const Geo& s, const Geo& tg, double* sx, double* sy, double* ex, double* ey,
                  double* rot) {
  const double t = s.X, u = s.Y, w = tg.Y, I = tg.I, J = tg.J;
  double v = tg.X;
  // Shape 3 is aimed at the nearest point of its middle axis. With the centre at 100 and J = 20, a
  // source at 50 aims at 80, while one at 110 aims at 110 and so gets a vertical edge.
  if (tg.shape == 3) v = t < v - J ? v - J : (t > v + J ? v + J : t);
  const double dx = v - t, dy = w - u;
  *sx = t;
  *sy = u;
  if (dx == 0) {
    const bool up = dy > 0;
    *sy = up ? u + s.I : u - s.I;
    *ex = v;
    *ey = up ? w - I : w + I;
    *rot = up ? 90 : 270;
    return;
  }
  const bool right = dx > 0, upq = dy > 0;
  if (dy == 0) {
    *sx = right ? t + s.J : t - s.J;
    const double d = tg.shape == 3 ? I : J;
    *ex = right ? v - d : v + d;
    *ey = w;
    *rot = right ? 0 : 180;
    return;
  }
  // g is the slope angle without its sign, between 0 and 90 degrees; cx and cy put the sign back
  // by choosing the side of the target that faces the source. On slanted edges the start stays at
  // the source centre, which the node covers later.
  const double g = std::atan(std::fabs(dy / dx));
  const double cx = right ? -1 : 1, cy = upq ? -1 : 1;
  if (tg.shape == 1 || tg.shape == 3) {
    *ex = v + cx * I * std::cos(g);
    *ey = w + cy * I * std::sin(g);
  } else {
    // Compares the edge with the line to the facing corner to find which side it meets. From (0,
    // 0) to a square at (30, 40) with half size 10, the corner is (20, 30): g = 53.1 is below gc =
    // 56.3 degrees, so the edge meets the lower side at (22.5, 30).
    const double kdx = (v + cx * J) - t, kdy = (w + cy * I) - u;
    const double gc = kdx == 0 ? 0 : std::atan(std::fabs(kdy / kdx));
    if (g >= gc) {
      *ex = v + cx * J;
      *ey = w + cy * J * std::tan(g);
    } else {
      *ey = w + cy * I;
      *ex = v + cx * I * std::tan(pi / 2 - g);
    }
  }
  // Turns the slope angle into a full direction. For 30 degrees: right and up 30, right and down
  // 330, left and up 150, left and down 210.
  const double deg = g * 360 / (2 * pi);
  *rot = right ? (upq ? deg : 360 - deg) : (upq ? 180 - deg : 180 + deg);
}

// Draws one edge item from the parsed parameters; false when it cannot be
// drawn.
bool draw_edge(const std::vector<Node>& nodes) {
  int p = 0, q = 0;
  if (!trunc_i32(par.rhs_x, &p) || !trunc_i32(par.rhs_y, &q)) return false;
  int ip = -1, iq = -1;
  // The search does not stop at a match, so among nodes sharing a number the last one typed is
  // used.
  for (int i = 0; i < static_cast<int>(nodes.size()); i++) {
    if (nodes[i].number == p) ip = i;
    if (nodes[i].number == q) iq = i;
  }
  if (ip < 0 || iq < 0) return false;
  const Node& sn = nodes[ip];
  const Geo s = geo(sn), tg = geo(nodes[iq]);
  if (!std::isfinite(s.X) || !std::isfinite(s.Y) || !std::isfinite(tg.X) || !std::isfinite(tg.Y))
    return false;
  const bool head = par.a_set && par.a > 0 && par.a2 > 0;
  // Divided by the 7 by 4 unit size of the head in arrow(), so par.a and par.a2 are its length and
  // width in millimetres.
  const double hx = par.a * ps_mm / 7, hy = par.a2 * ps_mm / 4;
  const double lfs = par.fs_set ? par.fs : 2.0;
  if (ip == iq) {
    // A loop: three quarters of a circle whose open quarter faces the
    // attach point on the node.
    const double r = par.rd > 0 ? par.rd * ps_mm : 0.75 * 2 * sn.ha * ps_mm;
    const int dir = par.dir;
    // On a wide node the loop moves from the centre toward the end by J - I; on a circle or square
    // both are equal and it stays at the centre.
    const double xa = (dir == 1 || dir == 2) ? s.X - (s.J - s.I) : s.X + (s.J - s.I);
    const double u = s.Y;
    double cx, cy, tipy, rot, lx, ly;
    int a1, a2;
    switch (dir) {
      // dir picks the corner: 1 upper left, 2 lower left, 3 lower right, anything else upper
      // right. The label goes to the point of the circle farthest out sideways.
      case 1: cx = xa - r; cy = u + r; a1 = 0; a2 = 270; tipy = u + s.I; rot = 270; lx = xa - 2 * r; ly = u + r; break;
      case 2: cx = xa - r; cy = u - r; a1 = 90; a2 = 360; tipy = u - s.I; rot = 90; lx = xa - 2 * r; ly = u - r; break;
      case 3: cx = xa + r; cy = u - r; a1 = 180; a2 = 90; tipy = u - s.I; rot = 90; lx = xa + 2 * r; ly = u - r; break;
      default: cx = xa + r; cy = u + r; a1 = 270; a2 = 180; tipy = u + s.I; rot = 270; lx = xa + 2 * r; ly = u + r;
    }
    style(par.lt, par.lw);
    arc(cx, cy, r, a1, a2, true);
    // Two straight lines replace the missing quarter, meeting at the height of the node centre;
    // the node drawn later hides the part inside it.
    line(xa, u, cx, u);
    line(xa, u, xa, cy);
    finish();
    if (head) arrow(xa, tipy, hx, hy, rot);
    if (par.ic_set) label(par.ic, lfs, lx, ly);
    return true;
  }
  if (par.rd == 0) {
    // Without a head the line runs from centre to centre and the nodes painted later cover its
    // ends. A head has to stay visible, so the line then stops at the outline.
    double sx = s.X, sy = s.Y, ex = tg.X, ey = tg.Y, rot = 0;
    if (head) straight_end(s, tg, &sx, &sy, &ex, &ey, &rot);
    style(par.lt, par.lw);
    line(sx, sy, ex, ey);
    finish();
    if (head) arrow(ex, ey, hx, hy, rot);
    if (par.ic_set) label(par.ic, lfs, (sx + ex) / 2, (sy + ey) / 2);
    return true;
  }
  const double r = std::fabs(par.rd) * ps_mm, A = head ? par.a * ps_mm : 0;
  Route R;
  // The last way to fail. Nothing has been written up to here, so a refused edge leaves no open
  // gsave behind.
  if (!bent_route(s, tg, r, A, par.rd > 0, R)) return false;
  style(par.lt, par.lw);
  for (int k = 0; k < R.narcs; k++) arc(R.ax[k], R.ay[k], r, R.a1[k], R.a2[k], R.narcs == 2 && k == 0);
  for (int k = 0; k < R.nlegs; k++) {
    double x1 = R.lx1[k], y1 = R.ly1[k];
    // The line stops half a head length short, hidden under the head, so a thick line does not
    // stick out past the tip. With A = 10, a leg ending at (100, 70) from below is drawn to (100,
    // 65); the head still gets the full end point.
    if (k == R.nlegs - 1 && A > 0) {
      double dx = x1 - R.lx0[k], dy = y1 - R.ly0[k], len = std::hypot(dx, dy);
      if (len > 0) {
        x1 -= dx / len * A / 2;
        y1 -= dy / len * A / 2;
      }
    }
    line(R.lx0[k], R.ly0[k], x1, y1);
  }
  finish();
  const int last = R.nlegs - 1;
  if (head) arrow(R.lx1[last], R.ly1[last], hx, hy, R.rot);
  if (par.ic_set) {
    double lx, ly;
    if (R.nlegs == 3) {
      lx = (R.lx0[1] + R.lx1[1]) / 2;
      ly = (R.ly0[1] + R.ly1[1]) / 2;
    } else {
      // The corner where the lines of the two legs cross, and the longer of
      // its two sides.
      const bool first_h = R.ly0[0] == R.ly1[0];
      // Legs (10, 0) to (80, 0) and (100, 20) to (100, 70) cross at (100, 0). The sides measure 90
      // and 70, so the label goes on the horizontal one at (55, 0).
      const double cx = first_h ? R.lx0[1] : R.lx0[0], cy = first_h ? R.ly0[0] : R.ly0[1];
      const double hx0 = first_h ? R.lx0[0] : R.lx1[1], vy0 = first_h ? R.ly1[1] : R.ly0[0];
      const double hl = std::fabs(hx0 - cx), vl = std::fabs(vy0 - cy);
      if (hl >= vl) {
        lx = (hx0 + cx) / 2;
        ly = cy;
      } else {
        lx = cx;
        ly = (vy0 + cy) / 2;
      }
    }
    label(par.ic, lfs, lx, ly);
  }
  return true;
}

}  // namespace

int plg() {
  if (ps_cmdstart(1) != 0) return ps_cmdend(-1);
  msg_print("Plot graph. Current memory: %lld bytes.\n", static_cast<long long>(mem_current));
  const std::string cmd(cmdbuf);
  std::vector<Item> items;
  int nmax = 100;
  if (cmd.compare(0, 4, "plg(") != 0 || !split_items(cmd.c_str() + 4, items, &nmax)) {
    err_report(ERR_SYNTAX, 1);
    return ps_cmdend(-1);
  }
  msg_print("Max number of nodes: %d\n", nmax);
  // Every item parsed first: nodes kept, edges only checked.
  std::vector<Node> nodes;
  // par holds one item at a time, so node values are copied out here and edges are parsed again
  // when drawn. An edge naming an unknown node passes this loop and is reported later without
  // failing the command.
  for (const Item& it : items) {
    if (par_parse(it.args.c_str(), RHS_PAIR, 1) != 0) {
      cmd_reset();
      return ps_cmdend(-1);
    }
    if (!it.node) continue;
    if (static_cast<int>(nodes.size()) == nmax) {
      msg_print("Error: exceeded max number of nodes.\n");
      return ps_cmdend(-1);
    }
    Node n;
    n.number = par.n;
    n.shape = par.gt >= 1 && par.gt <= 4 ? par.gt : 1;
    n.x = par.rhs_x;
    n.y = par.rhs_y;
    // par.rd and par.rd2 are full height and width here, whereas draw_edge takes par.rd as a
    // radius. Missing or tiny values fall back: shape 4 with 6 and 0 becomes 6 high and 12 wide,
    // so ha = 3 and hb = 6.
    double a = par.rd, b = par.rd2;
    if (a < mach_sqrteps) a = 4.0;
    if (n.shape <= 2) b = a;
    else if (b < mach_sqrteps) b = 2 * a;
    n.ha = static_cast<float>(a / 2);
    n.hb = static_cast<float>(b / 2);
    if (par.par_str[PS_STR].size()) n.text = par.par_str[PS_STR].data();
    n.fs = par.fs_set ? par.fs : n.ha;
    n.lt = par.lt;
    n.lw = par.lw;
    n.gray = par.gs_set && par.gs >= 0 && par.gs <= 1 ? par.gs : 1;
    nodes.push_back(std::move(n));
  }
  ps_begin();
  ps_out_state.ps_nobj++;
  ps_out("\n%%#%d: graph\n", ps_out_state.ps_nobj);
  for (const Item& it : items)
    if (it.node) msg_print("> %s\n", it.text.c_str());
  // Edges go before nodes whatever the typed order, since the filled nodes must cover the line
  // ends that run inside them.
  for (const Item& it : items) {
    if (it.node) continue;
    msg_print("> %s\n", it.text.c_str());
    par_parse(it.args.c_str(), RHS_PAIR, 1);
    if (!draw_edge(nodes)) msg_print("Cannot draw this edge.\n");
  }
  // Nodes keep their typed order, so where two overlap the later one lies on top.
  for (const Node& n : nodes) draw_node(n);
  return ps_cmdend(0);
}
