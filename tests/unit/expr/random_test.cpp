// Random generators: fixed-seed streams, normal methods, multivariate
// normal and Poisson deviates.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include "core/mach.h"
#include "core/mem.h"
#include "expr/random.h"

namespace {

class Rand : public ::testing::Test {
 protected:
  void SetUp() override {
    mach(0);
    rn_reset();
  }
  void TearDown() override { rn_reset(); }
};

// The k-th draw (from 1) of a fresh stream: 5^(5k+4) mod 2^26 times 2^-26,
// computed here by modular powering, independently of the generator.
double kth_draw(int k) {
  std::uint64_t r = 1, b = 5, e = 5ull * k + 4;
  while (e) {
    if (e & 1) r = r * b % 67108864ull;
    b = b * b % 67108864ull;
    e >>= 1;
  }
  return std::ldexp(static_cast<double>(r), -26);
}

TEST_F(Rand, UniformStreamsFromFixedSeeds) {
  EXPECT_EQ(rn_unif1(), 0.029103830456733704);
  EXPECT_EQ(rn_unif1(), 0.9494701772928238);
  for (int k = 3; k <= 500; k++) {
    double u = rn_unif1();
    ASSERT_EQ(u, kth_draw(k)) << k;
    ASSERT_GT(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
  EXPECT_EQ(rn_state.draws1, 500);
  // The Poisson stream has the same seed and its own position.
  EXPECT_EQ(rn_unif3(), 0.029103830456733704);
  EXPECT_EQ(rn_unif3(), 0.9494701772928238);
  EXPECT_EQ(rn_unif1(), kth_draw(501));
  rn_reset();
  EXPECT_EQ(rn_unif1(), 0.029103830456733704);
}

TEST_F(Rand, PairMethod) {
  // First pair from the first three uniforms (computed in Python):
  // u = 0.0291..., v = 2*0.9494... - 1, f = sqrt(-2 ln 0.0943...)/(u^2+v^2).
  EXPECT_NEAR(rn_norm(), -2.168571846393371, 1e-14);
  EXPECT_EQ(rn_state.draws1, 3);
  EXPECT_NEAR(rn_norm(), 0.14056543667212493, 1e-14);
  EXPECT_EQ(rn_state.draws1, 3);  // the second deviate costs no draw
  double s = 0, ss = 0, below = 0;
  const int n = 200000;
  for (int i = 0; i < n; i++) {
    double z = rn_norm();
    s += z;
    ss += z * z;
    if (z < 1.0) below++;
  }
  EXPECT_NEAR(s / n, 0.0, 0.012);
  EXPECT_NEAR(ss / n, 1.0, 0.02);
  EXPECT_NEAR(below / n, 0.8413447460685429, 0.005);
}

TEST_F(Rand, TableMethod) {
  double z0 = rn_normt();
  EXPECT_EQ(z0, 0.0);  // the carried fraction starts at 0
  EXPECT_EQ(rn_state.draws1, 1);
  double first[5];
  for (double& z : first) z = rn_normt();
  rn_reset();
  rn_normt();
  for (double z : first) EXPECT_EQ(rn_normt(), z);  // reproducible from the seed
  double s = 0, ss = 0, below = 0, tail = 0;
  const int n = 200000;
  for (int i = 0; i < n; i++) {
    double z = rn_normt();
    s += z;
    ss += z * z;
    if (z < 1.0) below++;
    if (std::fabs(z) > 2.5) tail++;
  }
  EXPECT_NEAR(s / n, 0.0, 0.012);
  EXPECT_NEAR(ss / n, 1.0, 0.02);
  EXPECT_NEAR(below / n, 0.8413447460685429, 0.005);
  EXPECT_NEAR(tail / n, 0.012419330651552318, 0.0015);  // 2 (1 - Phi(2.5))
}

TEST_F(Rand, MultivariateNormal) {
  // M = [[4, 2], [2, 3]] (row by row from index 1) has L = [[2, 0], [1, sqrt 2]].
  double M[5] = {0, 4, 2, 2, 3};
  std::int64_t before = mem_current;
  ASSERT_EQ(rn_mvninit(2, M), 0);
  EXPECT_EQ(rn_mvnok, 1);
  EXPECT_EQ(mem_current - before, 10 * 8);  // 4 + 3 + 3 doubles
  EXPECT_EQ(rn_state.factor[1], 2.0);
  EXPECT_EQ(rn_state.factor[2], 1.0);
  EXPECT_NEAR(rn_state.factor[3], std::sqrt(2.0), 1e-15);
  EXPECT_EQ(rn_state.vec[1], 0.0);  // defined contents before the first draw
  rn_mvnfree();
  EXPECT_EQ(mem_current, before);
  EXPECT_EQ(rn_mvnok, 0);

  double x = 0;
  EXPECT_EQ(rn_rdmn(1, 2, 3, M, &x), 35);  // not square
  ASSERT_EQ(rn_rdmn(1, 2, 2, M, &x), 0);
  EXPECT_EQ(x, 0.0);  // first component deviate of a fresh table method is 0
  double z1 = rn_state.dev[1], z2 = rn_state.dev[2];
  double y = 0;
  ASSERT_EQ(rn_rdmn(2, 2, 2, M, &y), 0);
  EXPECT_NEAR(y, 1.0 * z1 + std::sqrt(2.0) * z2, 1e-15);
  EXPECT_EQ(rn_rdmn(2, 2, 2, M, &x), 0);
  EXPECT_EQ(x, y);  // index 2 draws nothing new
  EXPECT_EQ(rn_rdmn(0, 2, 2, M, &x), 36);
  EXPECT_EQ(rn_rdmn(3, 2, 2, M, &x), 36);
  EXPECT_EQ(rn_rdmn(1e30, 2, 2, M, &x), 36);
  EXPECT_EQ(rn_mvnok, 1);  // still set up after a wrong index
  // Another square matrix is checked against the stored dimension only.
  double M3[10] = {0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(rn_rdmn(3, 3, 3, M3, &x), 36);

  // Sample covariance of the drawn vectors.
  double s11 = 0, s12 = 0, s22 = 0, m1 = 0, m2 = 0;
  const int n = 100000;
  for (int i = 0; i < n; i++) {
    double a, b;
    rn_rdmn(1, 2, 2, M, &a);
    rn_rdmn(2, 2, 2, M, &b);
    m1 += a;
    m2 += b;
    s11 += a * a;
    s12 += a * b;
    s22 += b * b;
  }
  EXPECT_NEAR(m1 / n, 0.0, 0.03);
  EXPECT_NEAR(m2 / n, 0.0, 0.03);
  EXPECT_NEAR(s11 / n, 4.0, 0.1);
  EXPECT_NEAR(s12 / n, 2.0, 0.08);
  EXPECT_NEAR(s22 / n, 3.0, 0.08);

  // Not positive definite: the failing row, nothing left allocated.
  rn_mvnfree();
  double bad[5] = {0, 1, 2, 2, 1};
  EXPECT_EQ(rn_mvninit(2, bad), 2);
  EXPECT_EQ(rn_mvnok, 0);
  EXPECT_EQ(mem_current, before);
  EXPECT_EQ(rn_rdmn(1, 2, 2, bad, &x), 35);
  EXPECT_EQ(mem_current, before);
  // Only the lower triangle is read.
  double lower[5] = {0, 4, 99, 2, 3};
  ASSERT_EQ(rn_mvninit(2, lower), 0);
  EXPECT_EQ(rn_state.factor[2], 1.0);
  rn_mvnfree();
}

TEST_F(Rand, Poisson) {
  for (double mu : {0.0, -1.0, 350.5, std::nan("")}) EXPECT_EQ(rn_poisson(mu), -1) << mu;
  EXPECT_EQ(rn_state.first3, 1);  // refused means made no draw
  EXPECT_GE(rn_poisson(350.0), 0);
  rn_reset();
  // A count k uses k + 1 draws of the Poisson stream: replay them.
  int k = rn_poisson(3.0);
  ASSERT_GE(k, 0);
  double L = std::exp(-3.0), p = 1.0;
  for (int j = 1; j <= k; j++) {
    p *= kth_draw(j);
    EXPECT_GT(p, L);
  }
  p *= kth_draw(k + 1);
  EXPECT_LE(p, L);
  EXPECT_EQ(rn_state.draws1, 0);  // the main stream is not disturbed
  EXPECT_EQ(rn_unif1(), 0.029103830456733704);
  double s = 0;
  const int n = 50000;
  for (int i = 0; i < n; i++) s += rn_poisson(3.7);
  EXPECT_NEAR(s / n, 3.7, 0.05);
}

}  // namespace
