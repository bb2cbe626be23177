// Distribution functions against independently computed values.
// Reference values: Python mpmath 1.3 at 40 digits (ncdf, npdf, gammainc
// regularized, betainc regularized; quantiles by findroot on log ncdf;
// the bivariate normal as quad of npdf(s) ncdf((y - r s)/sqrt(1 - r^2))
// over (-inf, x]), rounded to double.
#include <gtest/gtest.h>
#include <cmath>
#include "core/mach.h"
#include "expr/distfn.h"
#include "expr/quadrature.h"

namespace {

class Dist : public ::testing::Test {
 protected:
  void SetUp() override { mach(0); }
};

TEST_F(Dist, NormalDistributionFunctionWithClamp) {
  struct { double x, ref; } cases[] = {
      {-37.5, 4.605353009581955e-308}, {-20, 2.7536241186062337e-89}, {-8, 6.220960574271784e-16},
      {-5, 2.866515718791939e-07},     {-3, 0.0013498980316300946},   {-1.28, 0.10027256795444209},
      {-1, 0.15865525393145705},       {-0.5, 0.3085375387259869},    {0.3, 0.6179114221889527},
      {1.2, 0.8849303297782917},       {1.3, 0.9031995154143897},     {2, 0.9772498680518208},
      {4, 0.9999683287581669},         {7, 0.9999999999987201},       {7.6, 0.9999999999999852},
  };
  for (auto& c : cases) {
    double want = std::fmax(c.ref, mach_sqrteps);  // raised to sqrteps below
    EXPECT_NEAR(cdnf(c.x), want, 5e-12) << c.x;
  }
  EXPECT_EQ(cdnf(0.0), 0.5);
  EXPECT_EQ(cdnf(-40.0), mach_sqrteps);
  EXPECT_EQ(cdnf(10.0), 1.0 - mach_sqrteps);
  EXPECT_EQ(cdnf(7.8), 1.0 - mach_sqrteps);
  // density: exp(-x^2/2)/sqrt(2 pi)
  EXPECT_NEAR(ndens(0.0), 0.3989422804014327, 1e-13);
  EXPECT_NEAR(ndens(-1.5), 0.12951759566589174, 1e-13);
}

TEST_F(Dist, InverseNormalBodyAndTails) {
  struct { double p, ref; } body[] = {
      {1e-07, -5.1993375821928165}, {1e-05, -4.264890793922825}, {0.001, -3.0902323061678136},
      {0.025, -1.9599639845400543}, {0.2, -0.8416212335729142},  {0.7, 0.5244005127080407},
      {0.975, 1.9599639845400538},  {0.999, 3.090232306167813},  {0.999999, 4.753424308817087},
      {1.6e-08, -5.530126468577458}, {3e-08, -5.418801167397943}, {0.99999997, 5.418801167161194},
  };
  for (auto& c : body) EXPECT_NEAR(cdnif1(c.p), c.ref, 2e-11 * std::fabs(c.ref)) << c.p;
  EXPECT_NEAR(cdnif1(0.5), 0.0, 1e-15);
  // Near the centre the correction inherits the absolute accuracy of the
  // distribution function, so there the bound is absolute.
  struct { double p, ref; } centre[] = {
      {0.5004, 0.0010026514778481883}, {0.45, -0.12566134685507402}, {0.55, 0.12566134685507416},
  };
  for (auto& c : centre) EXPECT_NEAR(cdnif1(c.p), c.ref, 2e-11) << c.p;
  struct { double p, ref; } tails[] = {
      {1e-08, -5.612001244174789},  {1e-10, -6.361340902404057},  {1e-20, -9.262340089798407},
      {1e-50, -14.933337534788489}, {1e-100, -21.273453560965326}, {1e-200, -30.20559417957964},
      {1e-300, -37.0470962993612},  {0.999999999, 5.9978070196016375},
      {0.999999999999, 7.0344869100478356},
  };
  for (auto& c : tails) EXPECT_NEAR(cdnif1(c.p), c.ref, 1e-13 * std::fabs(c.ref)) << c.p;
  // mirror symmetry in the corrected tails
  double q = std::ldexp(1.0, -40);  // 1 - q is exact
  EXPECT_EQ(cdnif1(q), -cdnif1(1.0 - q));
}

TEST_F(Dist, InverseNormalOutsideRangeStops) {
  EXPECT_EXIT(cdnif1(0.0), ::testing::ExitedWithCode(2), "Error in cdnif1 with argument 0");
  EXPECT_EXIT(cdnif1(1.5), ::testing::ExitedWithCode(2), "Error in cdnif1 with argument 1.5");
}

TEST_F(Dist, MillsRatio) {
  struct { double x, ref; } cases[] = {
      {-20, 5.520948362159764e-88}, {-5, 1.4867199409049056e-06}, {-3, 0.004437839042125664},
      {-2.5, 0.017637825486916735}, {-1, 0.2875999709391784},     {-0.3, 0.6172208536127345},
      {0.4, 1.0687561717456209},    {1.5, 1.938677166622543},     {2, 2.373215532822841},
      {2.1, 2.4620779512981086},    {3, 3.2830986549304364},      {6, 6.158482604544599},
      {30, 30.033259667433676},
  };
  for (auto& c : cases) EXPECT_NEAR(millsr(c.x), c.ref, 1e-10 * c.ref) << c.x;
  EXPECT_NEAR(millsr(0.0), 0.7978845608, 1e-10);
  EXPECT_EQ(millsr(-23.0), 0.0);
}

TEST_F(Dist, StudentT) {
  struct { double t; int df; double ref; } cases[] = {
      {1, 1, 0.75},  {2, 5, 0.9490302605850708}, {-2, 5, 0.05096973941492918}, {0.5, 2, 0.6666666666666666},
      {3, 10, 0.9933281724887152}, {-1.5, 3, 0.11529193262241152}, {2.2, 30, 0.9821757800015821},
      {1.96, 1000, 0.9748634075221256},
  };
  for (auto& c : cases) EXPECT_NEAR(cdtf(c.t, c.df), c.ref, 1e-13) << c.t << " " << c.df;
  for (int df : {1, 2, 7}) EXPECT_EQ(cdtf(0.0, df), 0.5);
  EXPECT_NEAR(cdtf(-2.0, 5), 1.0 - cdtf(2.0, 5), 1e-15);
  // far tails where the two-sided tail rounds to 0
  EXPECT_EQ(cdtf(-1e9, 2), 0.0);
  EXPECT_EQ(cdtf(1e9, 2), 1.0);
  EXPECT_EQ(cdtf(-INFINITY, 3), 0.0);
  EXPECT_EQ(cdtf(INFINITY, 4), 1.0);
  EXPECT_EXIT(cdtf(1.0, 0), ::testing::ExitedWithCode(2), "Error in cdtf: 0 degrees of freedom not possible.");
}

TEST_F(Dist, ChiSquare) {
  struct { double x; int df; double ref; } cases[] = {
      {0.5, 1, 0.5204998778130465},   {3, 1, 0.9167354833364496},   {3.84, 1, 0.9499564787512949},
      {1, 2, 0.3934693402873666},     {5, 3, 0.8282028557032669},   {10, 4, 0.9595723180054871},
      {10, 7, 0.81142653248655},      {30, 20, 0.9301463393005902}, {450, 400, 0.9575006493020769},
  };
  for (auto& c : cases) EXPECT_NEAR(cdchf(c.x, c.df), c.ref, 1e-11) << c.x << " " << c.df;
  // Beyond x = 2000 the regularized incomplete gamma in logs, 1e-12 relative.
  struct { double x; int df; double ref; } big[] = {
      {2001, 2001, 0.5042041932516276}, {2001, 1900, 0.9474955320849948}, {2001, 10, 1.0},
      {3000, 3001, 0.49828309543597366}, {2500, 2600, 0.08140784227788624},
      {2002.5, 1999, 0.5262568313179449},
  };
  for (auto& c : big) EXPECT_NEAR(cdchf(c.x, c.df), c.ref, 1e-12 * c.ref) << c.x << " " << c.df;
  EXPECT_LT(cdchf(2001, 5000), 1e-100);
  EXPECT_NEAR(cdchf(3.0, 2), 1.0 - std::exp(-1.5), 1e-15);
  EXPECT_EQ(cdchf(0.5e-12, 5), 0.0);
  EXPECT_EQ(cdchf(-1.0, 3), -1.0);
  EXPECT_EQ(cdchf(1.0, 0), -1.0);
  // odd degrees of freedom inherit the clamp of the normal distribution function
  EXPECT_EQ(cdchf(100.0, 1), 1.0 - 2.0 * mach_sqrteps);
  EXPECT_NEAR(cdchf(500, 399), 0.9995731691988793 - 2.0 * mach_sqrteps, 1e-11);
  EXPECT_GE(cdchf(1.0, 1000), 0.0);
}

TEST_F(Dist, FDistribution) {
  struct { double x; int m, n; double ref; } cases[] = {
      {1, 2, 2, 0.5}, {1, 1, 1, 0.5}, {2.5, 1, 4, 0.8109963415448245}, {0.7, 3, 2, 0.36656682423979225},
      {3, 4, 6, 0.8888888888888888}, {1.5, 5, 7, 0.6985135454471156}, {2, 10, 20, 0.91021728515625},
      {0.3, 7, 9, 0.063288257421225},
  };
  for (auto& c : cases) EXPECT_NEAR(cdff(c.x, c.m, c.n), c.ref, 1e-13) << c.x << " " << c.m << " " << c.n;
  for (int m : {1, 2, 5}) for (int n : {1, 2, 3, 4}) {
    EXPECT_EQ(cdff(0.0, m, n), 0.0) << m << " " << n;
    EXPECT_EQ(cdff(INFINITY, m, n), 1.0) << m << " " << n;
  }
}

TEST_F(Dist, BivariateNormal) {
  struct { double x, y, r, ref; } cases[] = {
      {0.5, -0.3, 0.4, 0.3171269282861651},  {1, 2, -0.7, 0.8185981967294206},
      {-1, -1, 0.9, 0.1154903374283583},     {0, 0, 0.5, 0.3333333333333333},
      {0, 1.5, 0.3, 0.4817889507583142},     {2, 0, -0.2, 0.48440408700534365},
      {-2.5, 1, 0.99, 0.006209665325776135}, {3, 3, 0.5, 0.997382093598572},
      {-0.4, 0.8, -0.999, 0.13272285980627915}, {1.2, -0.7, 0.0, 0.21412097455612392},
  };
  for (auto& c : cases) {
    int err = 1;
    EXPECT_NEAR(bivn_prob(c.x, c.y, c.r, &err), c.ref, 1e-13) << c.x << " " << c.y << " " << c.r;
    EXPECT_EQ(err, 0);
  }
  int err = 0;
  EXPECT_NEAR(bivn_prob(1.2, -0.7, 0.0, &err), cdnf(1.2) * cdnf(-0.7), 1e-11);
  // degenerate correlations: r = 1 gives Phi(min), r = -1 gives max(0, Phi(x) + Phi(y) - 1)
  EXPECT_NEAR(bivn_prob(0.3, 1.1, 1.0, &err), 0.6179114221889527, 1e-13);
  EXPECT_NEAR(bivn_prob(1.2, 0.3, -1.0, &err), 0.8849303297782917 + 0.6179114221889527 - 1.0, 1e-13);
  EXPECT_EQ(bivn_prob(-1.2, 0.3, -1.0, &err), mach_eps);
  EXPECT_EQ(bivn_prob(40, 40, 0.2, &err), 1.0 - mach_eps);
  EXPECT_EQ(bivn_prob(0, 0, 1.5, &err), 0.0);
  EXPECT_EQ(err, -1);
}

// Correlation matrices are held row by row from index 1.
TEST_F(Dist, MultivariateNormal) {
  // Trivariate orthant probability: 1/8 + (asin r12 + asin r13 + asin r23)/(4 pi).
  double R3[10] = {0, 1, 0.3, 0.5, 0.3, 1, -0.2, 0.5, -0.2, 1};
  double u0[4] = {0, 0, 0, 0};
  double p = 0, diff = 0;
  ASSERT_EQ(mvn_prob(3, 10, u0, R3, &p, 1e-4, &diff), 0);
  EXPECT_NEAR(p, 0.1748897834595925, 2e-8);
  // Bivariate with one positive limit against the bivariate normal.
  double R2[5] = {0, 1, 0.4, 0.4, 1};
  double u2[3] = {0, 0.5, -0.3};
  ASSERT_EQ(mvn_prob(2, 10, u2, R2, &p, 1e-4, &diff), 0);
  EXPECT_NEAR(p, 0.3171269282861651, 1e-12);
  // Independent components: the product of the margins.
  double I2[5] = {0, 1, 0, 0, 1};
  double ui[3] = {0, -0.5, -1.0};
  ASSERT_EQ(mvn_prob(2, 10, ui, I2, &p, 1e-4, &diff), 0);
  EXPECT_NEAR(p, 0.3085375387259869 * 0.15865525393145705, 1e-10);
  // Iterating the number of points until two results agree.
  ASSERT_EQ(mvn_prob(2, 0, u2, R2, &p, 1e-3, &diff), 0);
  EXPECT_LE(diff, 1e-3);
  EXPECT_NEAR(p, 0.3171269282861651, 3e-3);
  // k = 15 tries 2 ... 5 points only; an unattainable eps gives 1.
  EXPECT_EQ(mvn_prob(2, 15, u2, R2, &p, 0.0, &diff), 1);
  EXPECT_GT(diff, 0.0);
  // dimension 0, too large, improper matrix
  EXPECT_EQ(mvn_prob(0, 5, u0, R3, &p, 1e-4, &diff), 0);
  EXPECT_EQ(p, 1.0);
  EXPECT_EQ(mvn_orth(21, 5, u0, R3, &p), -1);
  double bad[5] = {0, 1, 2, 2, 1};
  EXPECT_EQ(mvn_prob(2, 5, u0, bad, &p, 1e-4, &diff), -2);
}

// Gauss-Hermite rules are exact for polynomials of degree up to 2n - 1:
// the moments of exp(-x^2) over the real line are Gamma(j + 1/2) for x^(2j)
// (odd moments vanish), and over [0, inf) Gamma((k + 1)/2)/2 for t^k.
TEST(Quadrature, GaussHermiteExactness) {
  for (int r = 0; r < ni_ghrows; r++) {
    int n = ni_ghn[r];
    ASSERT_EQ(ni_ghrow(n), r);
    EXPECT_EQ(n % 2 == 0, ni_ghw[r][0] == 0.0) << n;
    double wsum = ni_ghw[r][0];
    for (int k = 1; k <= n / 2; k++) {
      wsum += 2 * ni_ghw[r][k];
      EXPECT_NEAR(ni_ghwe[r][k], ni_ghw[r][k] * std::exp(ni_ghx[r][k] * ni_ghx[r][k]), 1e-14 * ni_ghwe[r][k]);
    }
    for (int j = 0; j < n; j++) {
      double s = j == 0 ? ni_ghw[r][0] : 0.0;
      for (int k = 1; k <= n / 2; k++) s += 2 * ni_ghw[r][k] * std::pow(ni_ghx[r][k], 2 * j);
      double m = std::tgamma(j + 0.5);
      EXPECT_NEAR(s, m, 1e-13 * m) << "n " << n << " degree " << 2 * j;
    }
    // not exact one degree further
    double s = 0;
    for (int k = 1; k <= n / 2; k++) s += 2 * ni_ghw[r][k] * std::pow(ni_ghx[r][k], 2 * n);
    EXPECT_GT(std::fabs(s - std::tgamma(n + 0.5)), 1e-6) << n;
  }
  EXPECT_EQ(ni_ghrow(8), -1);
  EXPECT_EQ(ni_ghrow(1), -1);
  for (int f = 2; f <= 10; f++) {
    for (int k = 0; k < 2 * f; k++) {
      double s = 0;
      for (int i = 0; i < f; i++) s += mvn_hhw[f][i] * std::pow(mvn_hhx[f][i], k);
      double m = std::tgamma((k + 1) / 2.0) / 2.0;
      EXPECT_NEAR(s, m, 1e-13 * m) << "half-range f " << f << " degree " << k;
    }
  }
  EXPECT_NEAR(mvn_hhx[2][0], 0.300193931060839, 1e-15);
  EXPECT_NEAR(mvn_hhw[2][1], 0.245697745768379, 1e-15);
}

}  // namespace

// Large degrees of freedom (the recurrences would underflow or run for
// seconds) and huge arguments: finite, correctly clamped results.
// References from R: pf(1,3000,3000) (0.5 by the symmetry of F(m,m)),
// pf(0.9,10000,10000), pf(1.05,2000,5000), pt(1,2e9), pt(-3,3e9),
// pt(2.5,5e5), pt(-2,1001); the hazard of the normal far in the upper tail
// is x + 1/x - 2/x^3 + ...
TEST_F(Dist, LargeDegreesAndArguments) {
  struct { double x, m, n, ref; } f[] = {
      {1, 3000, 3000, 0.5}, {0.9, 10000, 10000, 6.9457811535445765e-08},
      {1.05, 2000, 5000, 0.90552999328321515},
  };
  for (auto& c : f) EXPECT_NEAR(cdff(c.x, c.m, c.n), c.ref, 2e-11 * c.ref) << c.x << " " << c.m;
  EXPECT_NEAR(cdff(1, 2e9, 2e9), 0.5, 1e-11);
  EXPECT_EQ(cdff(1e160, 3, 4), 1.0);
  EXPECT_EQ(cdff(1e-320, 3, 4), 0.0);
  struct { double t, df, ref; } t[] = {
      {1, 2e9, 0.84134474600805031}, {-3, 3e9, 0.0013498980427097129},
      {2.5, 5e5, 0.99379017582322515}, {-2, 1001, 0.022885038276710162},
  };
  for (auto& c : t) EXPECT_NEAR(cdtf(c.t, c.df), c.ref, 1e-11 * c.ref) << c.t << " " << c.df;
  EXPECT_EQ(cdtf(1e300, 5e9), 1.0);
  EXPECT_EQ(cdtf(-1e300, 5e9), 0.0);
  EXPECT_NEAR(millsr(1e308), 1e308, 1e292);
  EXPECT_NEAR(millsr(2e5), 2e5 + 1.0 / 2e5, 1e-9);
  int st = 0;
  EXPECT_EQ(bivn_prob(1e308, 1e308, 0.5, &st), 1.0 - mach_eps);
  EXPECT_NEAR(bivn_prob(1e308, 0.3, 0.5, &st), 0.61791142218895256, 1e-15);  // pnorm(0.3)
  EXPECT_EQ(bivn_prob(-1e308, 0.3, 0.5, &st), mach_eps);
}
