// The convex hull and the curve interpolation, against scipy
// (scipy.spatial.ConvexHull and scipy.interpolate.Akima1DInterpolator,
// scipy 1.10) and against properties that hold by construction.
#include <gtest/gtest.h>
#include "plot/hull.h"
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Pt {
  double x, y;
};

// The corners as the callers draw them: from next[1] on, nh corners.
std::vector<int> hull_walk(const std::vector<Pt>& p, int* nh_out = nullptr) {
  int m = static_cast<int>(p.size());
  std::vector<double> x(m + 1), y(m + 1);
  std::vector<int> sub(m + 1), hull(m + 1), next(m + 1);
  for (int i = 1; i <= m; i++) {
    x[i] = p[i - 1].x;
    y[i] = p[i - 1].y;
    sub[i] = i;
  }
  int nh = convex(x.data(), y.data(), m, sub.data(), hull.data(), next.data());
  if (nh_out) *nh_out = nh;
  std::vector<int> out;
  if (nh < 1) return out;
  int j = next[1];
  for (int k = 0; k < nh; k++) {
    out.push_back(hull[j]);
    j = next[j];
  }
  return out;
}

// Rotates a cycle so that it starts at its element v.
std::vector<int> from(std::vector<int> c, int v) {
  auto it = std::find(c.begin(), c.end(), v);
  if (it != c.end()) std::rotate(c.begin(), it, c.end());
  return c;
}

TEST(Convex, SpecialSizes) {
  int nh = -5;
  EXPECT_TRUE(hull_walk({}, &nh).empty());
  EXPECT_EQ(nh, 0);
  EXPECT_EQ(hull_walk({{1, 2}}), (std::vector<int>{1}));
  // Two coincident points: one corner, the walk draws the first point.
  EXPECT_EQ(hull_walk({{1, 2}, {1, 2}}, &nh), (std::vector<int>{1}));
  EXPECT_EQ(nh, 1);
  // Two distinct points: hull[1] = sub[2], the walk starts at sub[1].
  EXPECT_EQ(hull_walk({{0, 0}, {1, 1}}), (std::vector<int>{1, 2}));
}

TEST(Convex, DegenerateSets) {
  struct Case {
    std::vector<Pt> p;
    std::vector<int> walk;  // from next[1]
  } cases[] = {
      // Collinear on a slanted line: the right end (3) and the left end (1);
      // the walk starts at the successor of hull[1] = 3.
      {{{0, 0}, {1, 1}, {2, 2}, {0.5, 0.5}}, {1, 3}},
      // One vertical line: topmost first, then bottommost.
      {{{1, 0}, {1, 5}, {1, 2}, {1, -1}}, {4, 2}},
      // All equal.
      {{{3, 3}, {3, 3}, {3, 3}}, {1}},
      // Duplicated corners of a triangle.
      {{{0, 0}, {2, 0}, {1, 2}, {0, 0}, {2, 0}, {1, 2}}, {3, 1, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(hull_walk(c.p), c.walk);
}

TEST(Convex, SquareWithCentreAndMidpoints) {
  // Corners 1..4, centre 5, side midpoints 6..9: four corners counter-
  // clockwise, the first drawn is the successor of the upper right one.
  std::vector<Pt> p = {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 1}, {1, 0}, {2, 1}, {1, 2}, {0, 1}};
  EXPECT_EQ(hull_walk(p), (std::vector<int>{4, 1, 2, 3}));
}

TEST(Convex, SharedLargestX) {
  // Three points share x = 5: the highest of them (2) is hull[1], so the
  // walk ends at it.
  std::vector<Pt> p = {{5, 1}, {5, 4}, {0, 0}, {5, 2}, {0, 3}};
  std::vector<int> w = hull_walk(p);
  ASSERT_FALSE(w.empty());
  EXPECT_EQ(w.back(), 2);
  EXPECT_EQ(from(w, 2), (std::vector<int>{2, 5, 3, 1}));
}

TEST(Convex, RandomSetAgainstScipy) {
  // numpy.random.default_rng(7).random((25, 2)); ConvexHull(pts).vertices
  // (counter-clockwise), 1-based: 20 9 10 4 17 19 12.
  std::vector<Pt> p = {{0.62509546660466697, 0.89721380096957548}, {0.77568569024519352, 0.22520718999059186},
      {0.30016628491122543, 0.8735534453962619}, {0.0052653045655747244, 0.82122841838276628},
      {0.79706942875204623, 0.46793495284372078}, {0.30303242681931353, 0.27842561210077332},
      {0.2548695876541246, 0.44507630588264657}, {0.5045482589579533, 0.55349735207449247},
      {0.99550028343439267, 0.79266191921375306}, {0.62217922944116266, 0.98896014768188489},
      {0.21530869823559895, 0.16021203385784455}, {0.61253960427303078, 0.043942007961383367},
      {0.035680278773596141, 0.51488882027137028}, {0.4662060253252891, 0.91716777319285225},
      {0.62922625449101044, 0.51411764659951387}, {0.49687343539350426, 0.24751492202733083},
      {0.011794025542505859, 0.19240214398531064}, {0.69203212088183919, 0.20060672398699519},
      {0.36953631060220671, 0.0037342420520759534}, {0.83004772980174557, 0.15446108106143985},
      {0.26759930456378545, 0.88033215398082865}, {0.50979080986842318, 0.84715024636586933},
      {0.63971716694252623, 0.74177094736185711}, {0.09149560506304566, 0.54114382137648875},
      {0.50777223630034996, 0.87133937669288064}};
  std::vector<int> w = hull_walk(p);
  EXPECT_EQ(w.back(), 9);  // the rightmost point is hull[1]
  EXPECT_EQ(from(w, 20), (std::vector<int>{20, 9, 10, 4, 17, 19, 12}));
}

TEST(Convex, FarFromOriginKeepsDoublePrecision) {
  // x = 1e7 + rng.random(20) * 10 (numpy default_rng(7), after the set
  // above): ConvexHull gives 7 3 18 14 5 10 19 9.
  std::vector<Pt> p = {{10000003.612640589, 6.7176516261128496}, {10000005.981840672, 3.0042008147907029},
      {10000000.592516424, 8.7407702614950438}, {10000003.876318011, 6.6221473833845383},
      {10000003.230363462, 1.3161581580830573}, {10000001.50199729, 8.4507432087455285},
      {10000008.163381038, 9.4494817114497955}, {10000003.794461716, 9.0391678819592673},
      {10000009.787478844, 5.6971914785927726}, {10000005.89991693, 1.4545995376092691},
      {10000006.050562538, 1.9246349496833237}, {10000006.379965808, 9.2790568474452435},
      {10000006.764502438, 5.5232648766726378}, {10000001.507880192, 1.8055249844891164},
      {10000004.403134672, 8.8405689419646993}, {10000002.395639619, 6.4157170522248075},
      {10000004.024982981, 5.6969427447380792}, {10000000.967040939, 3.7628783612992009},
      {10000009.67828051, 4.1095528215712989}, {10000002.150040373, 2.3948921268184487}};
  EXPECT_EQ(from(hull_walk(p), 7), (std::vector<int>{7, 3, 18, 14, 5, 10, 19, 9}));
}

// ---------------------------------------------------------------------------
// Curve interpolation.

TEST(Smooth, FunctionAgainstAkima) {
  // Akima1DInterpolator(x, y) at the output abscissae, M = 4.
  const double x[] = {0, 0, 1, 2, 3, 4.5, 5, 6.5, 8};
  const double y[] = {0, 0, 0.5, 2, 1.5, 1.5, 3, 2.5, 0};
  const double want[] = {0, 0.0390625, 0.14583333333333331, 0.3046875, 0.5, 0.84375,
      1.3333333333333335, 1.78125, 2, 1.9593749999999999, 1.8083333333333336,
      1.6281250000000003, 1.5, 1.4092051630434783, 1.3703804347826085, 1.3963654891304349,
      1.5, 1.7456626254180601, 2.2311872909698995, 2.7261183110367893, 3, 3.1583104395604393,
      3.1208791208791209, 2.8980082417582418, 2.5, 2.0022321428571428, 1.4464285714285714,
      0.79241071428571397, 0};
  const int L = 8, M = 4, N = (L - 1) * M + 1;
  std::vector<double> u(N + 1), v(N + 1);
  ASSERT_EQ(pl_smooth(1, L, x, y, M, N, u.data(), v.data()), 0);
  for (int k = 1; k <= N; k++) EXPECT_NEAR(v[k], want[k - 1], 1e-12) << k;
  EXPECT_DOUBLE_EQ(u[2], 0.25);
}

TEST(Smooth, Errors) {
  const double x[] = {0, 0, 1, 1, 3};
  const double y[] = {0, 0, 1, 1, 0};
  std::vector<double> u(20), v(20);
  struct Case {
    int type, L, M, N, want;
  } cases[] = {
      {3, 3, 2, 5, -1}, {1, 1, 2, 1, -1}, {1, 3, 1, 3, -1}, {1, 3, 2, 6, -1},
      {1, 4, 2, 7, -2},  // x repeats (1, 1)
      {2, 4, 2, 7, -3},  // (1, 1) twice in a row
  };
  for (const Case& c : cases) {
    std::fill(u.begin(), u.end(), 42.0);
    EXPECT_EQ(pl_smooth(c.type, c.L, x, y, c.M, c.N, u.data(), v.data()), c.want);
    EXPECT_EQ(u[1], 42.0);  // nothing written
  }
  const double xd[] = {0, 3, 2, 1, 1.5};  // decreasing, then a reversed step
  EXPECT_EQ(pl_smooth(1, 3, xd, y, 2, 5, u.data(), v.data()), 0);
  EXPECT_EQ(pl_smooth(1, 4, xd, y, 2, 7, u.data(), v.data()), -2);
}

TEST(Smooth, CurveProperties) {
  // Two points: the straight segment at equal steps.  Collinear equally
  // spaced points: the line at equal spacing.
  for (int L : {2, 4}) {
    std::vector<double> x(L + 1), y(L + 1);
    for (int i = 1; i <= L; i++) {
      x[i] = 1 + 2.0 * (i - 1);
      y[i] = -1 + 1.0 * (i - 1);
    }
    const int M = 5, N = (L - 1) * M + 1;
    std::vector<double> u(N + 1), v(N + 1);
    ASSERT_EQ(pl_smooth(2, L, x.data(), y.data(), M, N, u.data(), v.data()), 0);
    for (int k = 1; k <= N; k++) {
      EXPECT_NEAR(u[k], 1 + 2.0 * (k - 1) / M, 1e-12);
      EXPECT_NEAR(v[k], -1 + 1.0 * (k - 1) / M, 1e-12);
    }
  }
  // A closed sequence with a point repeated (not successively) is valid;
  // the curve passes through every point, and the tangent at each point
  // has the length of the chord after it: (u(z) - u(0)) / z -> tangent.
  const double x[] = {0, 0, 2, 3, 1, 0};
  const double y[] = {0, 0, 0, 2, 3, 0};
  const int L = 5, M = 1000, N = (L - 1) * M + 1;
  std::vector<double> u(N + 1), v(N + 1);
  ASSERT_EQ(pl_smooth(2, L, x, y, M, N, u.data(), v.data()), 0);
  for (int i = 1; i <= L; i++) {
    EXPECT_EQ(u[(i - 1) * M + 1], x[i]);
    EXPECT_EQ(v[(i - 1) * M + 1], y[i]);
  }
  for (int i = 1; i < L; i++) {
    int o = (i - 1) * M + 1;
    double tx = (u[o + 1] - u[o]) * M, ty = (v[o + 1] - v[o]) * M;
    double chord = std::hypot(x[i + 1] - x[i], y[i + 1] - y[i]);
    EXPECT_NEAR(std::hypot(tx, ty), chord, 0.01 * chord) << i;
  }
}

}  // namespace
