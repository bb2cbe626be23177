// Special functions against independently computed values.
// Reference values: Python mpmath 1.3 at 40 digits (loggamma, digamma,
// psi(1, x), gammainc regularized, betainc regularized, diff for the
// derivatives), rounded to double.
#include <gtest/gtest.h>
#include <cmath>
#include "core/mach.h"
#include "core/msg.h"
#include "expr/specfn.h"

namespace {

// Fixture for the special-function tests. Several tests assert exact values of the numprob
// counters, which the functions raise as they run, so the counters are cleared before each test
// and no count carries over from the one before.
class Spec : public ::testing::Test {
 protected:
  void SetUp() override {
    mach(0);
    numprob_clear();
  }
};

TEST_F(Spec, GuardedExpAndLog) {
  EXPECT_EQ(sf_exp(1.0), std::exp(1.0));
  EXPECT_EQ(numprob[1], 0);
  // Arguments beyond 350 in size are replaced by 350 with their sign kept, so the result stays
  // finite and nonzero. Each replacement adds one to numprob[1], while the ordinary call above
  // leaves it at 0.
  EXPECT_EQ(sf_exp(1000.0), std::exp(350.0));
  EXPECT_EQ(numprob[1], 1);
  EXPECT_EQ(sf_exp(-1000.0), std::exp(-350.0));
  EXPECT_EQ(numprob[1], 2);
  // Zero and negative arguments both get the log of the floor 1e-152. That is about -349.99, close
  // to the -350 limit of sf_exp.
  EXPECT_EQ(sf_log(0.0), std::log(1e-152));
  EXPECT_NEAR(std::log(1e-152), -349.99, 0.01);
  EXPECT_EQ(sf_log(-5.0), std::log(1e-152));
  // sf_exp and sf_log share this counter: two limited exponentials plus two floored logs make 4.
  EXPECT_EQ(numprob[1], 4);
  EXPECT_EQ(sf_log(2.0), std::log(2.0));
  EXPECT_EQ(numprob[1], 4);
}

TEST_F(Spec, LogGamma) {
  struct { double x, ref; } cases[] = {
      {1e-06, 13.815509980749432}, {0.1, 2.252712651734206}, {0.5, 0.5723649429247001},
      {1, 0.0},                    {2.5, 0.2846828704729192}, {6.9, 6.3927444564055955},
      {7, 6.579251212010101},      {10, 12.801827480081469},  {100, 359.1342053695754},
      {1e4, 82099.71749644238},    {1e8, 1742068066.1038346},
  };
  // Starting at 1, which is neither success nor an error code, shows that the first call really
  // sets the status.
  int st = 1;
  for (auto& c : cases) {
    // The tolerance is absolute, 3e-11, until the reference passes 1e5, and then grows with it. At
    // x = 1e8 the reference is about 1.74e9, so about 5e-7 is allowed.
    EXPECT_NEAR(sf_lgam(c.x, &st), c.ref, 3e-11 * std::fmax(1.0, std::fabs(c.ref) * 1e-5)) << c.x;
    EXPECT_EQ(st, 0);
  }
  // The 0.0 returned for a bad argument is also the correct value at x = 1, so only the status
  // tells the two apart.
  EXPECT_EQ(sf_lgam(0.0, &st), 0.0);
  EXPECT_EQ(st, -1);
  EXPECT_EQ(sf_lgam(-2.5, &st), 0.0);
  EXPECT_EQ(st, -1);
}

TEST_F(Spec, DigammaAndTrigamma) {
  struct { double x, ref; } dg[] = {
      {1e-04, -10000.577051183514}, {0.1, -10.423754940411076}, {1, -0.5772156649015329},
      {2.5, 0.7031566406452432},    {8.4, 2.067528531019136},   {9, 2.14064147795561},
      {100, 4.600161852738087},     {1e6, 13.815510057964191},
  };
  int st = 1;
  for (auto& c : dg) {
    EXPECT_NEAR(sf_digam(c.x, &st), c.ref, 2e-10) << c.x;
    EXPECT_EQ(st, 0);
  }
  // At and below 1e-5 the two leading terms only.
  EXPECT_EQ(sf_digam(1e-6, &st), -0.5772156649 - 1e6);
  struct { double x, ref; } tg[] = {
      {1e-05, 10000000001.644909}, {0.001, 1000001.6425331958}, {0.1, 101.43329915079275},
      {1, 1.6449340668482264},     {2.5, 0.49035775610023485},  {4.9, 0.22631146419168},
      {6, 0.18132295573711532},    {50, 0.020201333226697125},  {1e5, 1.0000050000166667e-05},
  };
  for (auto& c : tg) {
    // The tolerance is purely relative because the values run from 1e10 down to 1e-5; one absolute
    // bound could not suit both ends.
    EXPECT_NEAR(sf_trigam(c.x, &st), c.ref, 2e-9 * c.ref) << c.x;
    EXPECT_EQ(st, 0);
  }
  EXPECT_NEAR(sf_trigam(1.0, &st), M_PI * M_PI / 6.0, 2e-9 * M_PI * M_PI / 6.0);
  for (double x : {0.0, -1.0}) {
    EXPECT_EQ(sf_digam(x, &st), 0.0);
    EXPECT_EQ(st, -1);
    EXPECT_EQ(sf_trigam(x, &st), 0.0);
    EXPECT_EQ(st, -1);
  }
}

TEST_F(Spec, IncompleteGammaSeries) {
  struct { double x, a, ref; } cases[] = {
      {0.5, 1, 0.3934693402873666},      {0.1, 2, 0.00467884016044447},
      {1, 3, 0.08030139707139419},       {2, 5, 0.05265301734371116},
      {5, 20, 3.45213582091446e-07},     {10, 30, 2.5099512015279076e-07},
      {1, 0.5, 0.8427007929497149},      {50, 100, 3.200065324585125e-10},
      // far below the mode the factor is below eps but the series still holds
      {0.001, 10, 2.7532278594284627e-37}, {0.5, 50, 1.7887765104351365e-80},
  };
  int st = 1;
  for (auto& c : cases) {
    // A relative bound is needed here: the smallest reference is near 1e-80, and with an absolute
    // bound a result of zero would pass.
    EXPECT_NEAR(sf_icg(c.x, c.a, &st), c.ref, 2e-6 * c.ref) << c.x << " " << c.a;
    EXPECT_EQ(st, 0);
  }
  // No table case may raise counter 7, so the 1 expected below comes from the single call far
  // above the mode.
  EXPECT_EQ(numprob[7], 0);
  // Underflow counts as a valid result: the value is 0 and the status stays 0, unlike the rejected
  // arguments at the end, which give 0 with -1.
  EXPECT_EQ(sf_icg(1.0, 200.0, &st), 0.0);  // the factor underflows
  EXPECT_EQ(st, 0);
  // Far above the mode: 1 - eps with flag 7.
  EXPECT_EQ(sf_icg(60.0, 2.0, &st), 1.0 - mach_eps);
  EXPECT_EQ(numprob[7], 1);
  // With shape 1 the function reduces to 1 - exp(-x), a check that does not depend on the table.
  for (double x : {0.3, 2.0, 7.5}) EXPECT_NEAR(sf_icg(x, 1.0, &st), 1.0 - std::exp(-x), 2e-6 * (1.0 - std::exp(-x)));
  EXPECT_EQ(sf_icg(0.0, 2.0, &st), 0.0);
  EXPECT_EQ(st, -1);
  EXPECT_EQ(sf_icg(1.0, -2.0, &st), 0.0);
  EXPECT_EQ(st, -1);
}

TEST_F(Spec, IncompleteGammaDerivatives) {
  // x, p, then D1 ... D6 (dI/dx, d2I/dx2, dI/dp, d2I/dp2, d2I/dxdp, I).
  struct { double x, p, d[6]; } cases[] = {
      {0.5, 2.0, {0.3032653298563167, 0.3032653298563167, -0.1510342369091705, 0.22072039103884264, -0.3384233391932079, 0.09020401043104986}},
      {0.8, 0.7, {0.37012141403280124, -0.5089169442951017, -0.49358296339241814, -0.0021733872900714223, 0.36896663610328656, 0.6963008134719626}},
      {2.0, 3.5, {0.23036145712293568, 0.05759036428073392, -0.1801009452864442, 0.10445331793723535, -0.09445037665943735, 0.22022259152428408}},
      {3.0, 1.5, {0.09730434665928292, -0.08108695554940243, -0.15058944435108407, -0.1047989559223987, 0.10334911790311031, 0.8883897749052875}},
      {6.0, 2.5, {0.02740462000088208, -0.02055346500066156, -0.04392923998836797, -0.03918544009841709, 0.02983274684919733, 0.9652122194937581}},
      {10.0, 4.0, {0.007566654960414142, -0.005296658472289899, -0.012038728748537201, -0.011201799398798682, 0.007918257928975724, 0.9896639493240743}},
  };
  for (auto& c : cases) {
    double D[7];
    ASSERT_EQ(sf_gamd(c.x, c.p, D), 0) << c.x << " " << c.p;
    // D is filled from index 1, so D[k + 1] pairs with d[k]. All references are below 1 in size,
    // which makes the bound a plain 1e-5.
    for (int k = 0; k < 6; k++) EXPECT_NEAR(D[k + 1], c.d[k], 1e-5 * std::fmax(1.0, std::fabs(c.d[k]))) << c.x << " " << c.p << " D" << k + 1;
    // The derivatives agree with central differences of the routine's own value.
    double h = 1e-3, Dp[7], Dm[7];
    sf_gamd(c.x + h, c.p, Dp);
    sf_gamd(c.x - h, c.p, Dm);
    EXPECT_NEAR(D[1], (Dp[6] - Dm[6]) / (2 * h), 2e-5) << "dI/dx";
    // Second derivatives are checked by differencing the returned first derivatives. Differencing
    // the value twice would divide its rounding error by h squared, 1e-6.
    EXPECT_NEAR(D[2], (Dp[1] - Dm[1]) / (2 * h), 2e-5) << "d2I/dx2";
    EXPECT_NEAR(D[5], (Dp[3] - Dm[3]) / (2 * h), 2e-5) << "d2I/dxdp";
    // This overwrites the results shifted in x, so the three x checks have to come before it.
    sf_gamd(c.x, c.p + h, Dp);
    sf_gamd(c.x, c.p - h, Dm);
    EXPECT_NEAR(D[3], (Dp[6] - Dm[6]) / (2 * h), 2e-5) << "dI/dp";
    EXPECT_NEAR(D[4], (Dp[3] - Dm[3]) / (2 * h), 2e-5) << "d2I/dp2";
  }
  double D[7];
  EXPECT_EQ(sf_gamd(0.0, 1.0, D), -1);
  EXPECT_EQ(sf_gamd(1.0, 0.0, D), -1);
}

TEST_F(Spec, IncompleteBeta) {
  // Some rows can be checked by hand: for a = 2, b = 3 the function is 6x^2 - 8x^3 + 3x^4, at 0.3
  // giving 0.54 - 0.216 + 0.0243 = 0.3483. With a = b = 1 it is x itself.
  struct { double x, a, b, ref; } cases[] = {
      {0.3, 2, 3, 0.3483},  {0.9, 2, 3, 0.9963}, {0.5, 0.5, 0.5, 0.5}, {0.01, 5, 1.5, 2.695727676868527e-10},
      {0.99, 50, 2, 0.9075091007063049}, {0.4, 100, 150, 0.5034356102985403}, {0.2, 1, 1, 0.2},
  };
  int st = 1;
  for (auto& c : cases) {
    EXPECT_NEAR(sf_lbeta(c.x, c.a, c.b, &st), c.ref, 1e-10 * c.ref) << c.x << " " << c.a << " " << c.b;
    EXPECT_EQ(st, 0);
  }
  // Both end points are valid and give exact results; x beyond 1 or a zero shape gives status -1.
  EXPECT_EQ(sf_lbeta(0.0, 2, 3, &st), 0.0);
  EXPECT_EQ(sf_lbeta(1.0, 2, 3, &st), 1.0);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(sf_lbeta(1.5, 2, 3, &st), 0.0);
  EXPECT_EQ(st, -1);
  EXPECT_EQ(sf_lbeta(0.5, 0, 3, &st), 0.0);
  EXPECT_EQ(st, -1);
  // Shape parameters so large that the fraction does not settle in time.
  EXPECT_EQ(numprob[8], 0);
  // Failure to converge has its own status, -2, and adds to counter 8. By symmetry the true value
  // is 0.5, so the returned 0.0 has no meaning without the status.
  EXPECT_EQ(sf_lbeta(0.5, 1e12, 1e12, &st), 0.0);
  EXPECT_EQ(st, -2);
  EXPECT_EQ(numprob[8], 1);
}

TEST_F(Spec, BinomialCoefficient) {
  EXPECT_EQ(sf_bc(5, 2), 10.0);
  EXPECT_EQ(sf_bc(5, 0), 1.0);
  EXPECT_EQ(sf_bc(5, 5), 1.0);
  EXPECT_EQ(sf_bc(40, 20), 137846528820.0);
  // Impossible arguments give -1, which no binomial coefficient can equal.
  EXPECT_EQ(sf_bc(2, 5), -1.0);
  EXPECT_EQ(sf_bc(-1, 0), -1.0);
  EXPECT_EQ(sf_bc(3, -1), -1.0);
  // The true value is near 1e600, beyond the range of double, so overflow shows as infinity and
  // not as the -1 of a bad argument.
  EXPECT_TRUE(std::isinf(sf_bc(2000, 1000)));
}

TEST_F(Spec, PoissonAndNegativeBinomial) {
  double v = 0, d1 = 0, d2 = 0;
  ASSERT_EQ(sf_poisson(2.0, 0.0, &v, &d1, &d2), 0);
  EXPECT_NEAR(v, -2.0, 3e-11);  // ln Gamma(1) to its accuracy
  EXPECT_EQ(d1, -1.0);
  EXPECT_EQ(d2, 0.0);
  ASSERT_EQ(sf_poisson(2.5, 3.0, &v, &d1, &d2), 0);
  EXPECT_NEAR(v, -1.5428872736055899, 3e-11);  // 3 ln 2.5 - ln 6 - 2.5
  // The derivatives in the mean are y/mu - 1 = 3/2.5 - 1 = 0.2 and -y/mu^2 = -3/6.25 = -0.48.
  EXPECT_DOUBLE_EQ(d1, 0.2);
  EXPECT_DOUBLE_EQ(d2, -0.48);
  // The mean must be positive and the count not negative; a count of 0 was accepted above.
  EXPECT_EQ(sf_poisson(0.0, 1.0, &v, &d1, &d2), -1);
  EXPECT_EQ(sf_poisson(1.0, -1.0, &v, &d1, &d2), -1);

  // a, mu, y, then value, d/da, d2/da2, d/dmu, d2/dmu2, d2/dadmu.
  struct { double a, mu, y, r[6]; } cases[] = {
      {2.5, 1.7, 3.0, {-2.1289816783016335, 0.07961890499753085, -0.05541446208112875, 0.4551820728291317, -0.7262709005170697, 0.07369614512471656}},
      {0.8, 4.0, 0.0, {-1.433407575382444, -0.9584261358947216, 0.8680555555555555, -0.16666666666666669, 0.034722222222222224, -0.1736111111111111}},
      {10.0, 2.0, 7.0, {-5.020660587602142, -0.047227484199882035, 0.006810086610442505, 2.0833333333333335, -1.6319444444444444, 0.034722222222222224}},
  };
  for (auto& c : cases) {
    double out[6];
    ASSERT_EQ(sf_negbin(c.a, c.mu, c.y, 2, out), 0);
    EXPECT_NEAR(out[0], c.r[0], 1e-10);
    // The row with y = 0 can be followed by hand: the value is -0.8 ln(1 + 4/0.8) = -1.4334 and
    // d/dmu is -0.8/4.8 = -0.1667.
    for (int k = 1; k < 6; k++) EXPECT_NEAR(out[k], c.r[k], 5e-9) << k;
  }
  // The 7s are markers: order 0 may write only out[0], so the other five must survive the call.
  double out[6] = {7, 7, 7, 7, 7, 7};
  ASSERT_EQ(sf_negbin(2.5, 1.7, 3.0, 0, out), 0);
  EXPECT_NEAR(out[0], -2.1289816783016335, 1e-10);
  for (int k = 1; k < 6; k++) EXPECT_EQ(out[k], 7.0);
  ASSERT_EQ(sf_negbin(2.5, 1.7, 3.0, 1, out), 0);
  // Order 1 must leave the three second-derivative slots, 2, 4 and 5, untouched.
  EXPECT_EQ(out[2], 7.0);
  EXPECT_EQ(out[4], 7.0);
  EXPECT_EQ(out[5], 7.0);
  EXPECT_EQ(sf_negbin(0.0, 1.0, 1.0, 2, out), -1);
  EXPECT_EQ(sf_negbin(1.0, 0.0, 1.0, 2, out), -1);
  EXPECT_EQ(sf_negbin(1.0, 1.0, -1.0, 2, out), -1);
}

}  // namespace
