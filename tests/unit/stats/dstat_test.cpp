// Weighted moments and quantiles: the plain-array routines, and the column
// routines over a small data matrix with and without case weights.
#include "../ehist/episode_fixture.h"
#include "stats/dstat.h"

#include <cstdint>

namespace {

TEST(DstatArrays, MeansDeviationsAndQuantiles) {
  const double x[] = {1, 2, 4, 7};
  const double w[] = {1, 2, 1, 3};
  double sd = -1;
  // numpy: np.average(x, weights=w) = 4.285714285714286; the frequency
  // weight deviation sqrt(sum w (x - m)^2 / (W - 1)) = sqrt(7.238095238...).
  EXPECT_NEAR(ds_wmean(4, x, w), 30.0 / 7.0, 1e-14);
  EXPECT_NEAR(ds_wmeansd(4, x, w, &sd), 30.0 / 7.0, 1e-14);
  EXPECT_NEAR(sd * sd, 7.238095238095238, 1e-12);
  // Unweighted: mean 3.5, var 7 (np.var(x, ddof=1)).
  EXPECT_NEAR(ds_wmeansd(4, x, nullptr, &sd), 3.5, 1e-14);
  EXPECT_NEAR(sd * sd, 7.0, 1e-12);
  // Weights summing to 1: the undivided weighted sum of squares
  // (0.25 (1-4.75)^2 + 0.75 (6-4.75)^2 = 4.6875).
  const double x2[] = {1, 6};
  const double w2[] = {0.25, 0.75};
  EXPECT_NEAR(ds_wmeansd(2, x2, w2, &sd), 4.75, 1e-14);
  EXPECT_NEAR(sd, std::sqrt(4.6875), 1e-14);
  // A zero total weight: mean and deviation 0.
  const double w0[] = {0, 0, 0, 0};
  EXPECT_EQ(ds_wmeansd(4, x, w0, &sd), 0.0);
  EXPECT_EQ(sd, 0.0);
  EXPECT_EQ(ds_wmean(4, x, w0), 0.0);
  // np.quantile(x, p) (R type 7).
  const struct {
    double p, q;
  } qs[] = {{0, 1}, {0.25, 1.75}, {0.5, 3}, {0.9, 6.1}, {1, 7}};
  for (const auto& t : qs) EXPECT_NEAR(ds_quantile(4, x, t.p), t.q, 1e-14) << t.p;
  EXPECT_EQ(ds_quantile(0, x, 0.5), 0.0);
  EXPECT_EQ(ds_quantile(1, x + 2, 0.3), 4.0);
}

class DstatColumns : public EpisodeFixture {
 protected:
  void SetUp() override {
    EpisodeFixture::SetUp();
    data({"X", "Y", "W", "K"}, {{1, 2, 1, 5}, {2, 1, 2, 5}, {4, 5, 1, 5}, {7, 3, 3, 5}});
    vars_[0] = static_cast<std::int16_t>(slot("X"));
    vars_[1] = static_cast<std::int16_t>(slot("Y"));
    vars_[2] = static_cast<std::int16_t>(slot("K"));
  }
  std::int16_t vars_[3];
  double m_[3], r_[3], p_[6];
};

TEST_F(DstatColumns, CovarianceAndCorrelation) {
  // np.cov(x, y) and np.corrcoef(x, y): 7, 2.1666..., 2.91666..., r 0.47951222.
  ds_cov(2, vars_, m_, p_);
  EXPECT_NEAR(p_[0], 7.0, 1e-12);
  EXPECT_NEAR(p_[1], 13.0 / 6.0, 1e-12);
  EXPECT_NEAR(p_[2], 35.0 / 12.0, 1e-12);
  ds_corr(3, vars_, m_, r_, p_);
  EXPECT_NEAR(p_[1], (13.0 / 6.0) / std::sqrt(7.0 * 35.0 / 12.0), 1e-12);
  EXPECT_EQ(p_[0], 1.0);
  EXPECT_EQ(p_[2], 1.0);
  // The constant variable c: root 0, correlations undefined.
  EXPECT_EQ(r_[2], 0.0);
  EXPECT_EQ(p_[3], -2.0);
  EXPECT_EQ(p_[4], -2.0);
  EXPECT_EQ(p_[5], 1.0);
}

TEST_F(DstatColumns, WeightsAreFrequencyWeightsWhateverTheirScale) {
  cwt_var = slot("W");
  // np.cov(x, y, fweights=w): 7.2380952, 1.9761905, 1.9523810; the
  // weighted correlation sum w dx dy / sqrt(sum w dx^2 sum w dy^2) =
  // 0.5256956391358202.
  for (double factor : {1.0, 1.0 / 7.0, 1e-3}) {
    SCOPED_TRACE(factor);
    cwt_factor = factor;
    ds_corr(2, vars_, m_, r_, p_);
    EXPECT_NEAR(m_[0], 30.0 / 7.0, 1e-12);
    EXPECT_NEAR(p_[1], 0.5256956391358202, 1e-12);
  }
  cwt_factor = 1.0;
  ds_cov(2, vars_, m_, p_);
  EXPECT_NEAR(p_[0], 7.238095238095238, 1e-12);
  EXPECT_NEAR(p_[1], 1.976190476190476, 1e-12);
  EXPECT_NEAR(p_[2], 1.952380952380952, 1e-12);
  // Doubling the weights changes the divisor from 6 to 13, not the scale:
  // sum w dx^2 = 43.428571 (times 2 = 86.857143) over 13.
  cwt_factor = 2.0;
  ds_cov(2, vars_, m_, p_);
  EXPECT_NEAR(p_[0], 2 * 43.428571428571431 / 13, 1e-12);
  // Weights summing to 1: the sums stay undivided.
  cwt_factor = 1.0 / 7.0;
  ds_cov(2, vars_, m_, p_);
  EXPECT_NEAR(p_[0], 43.428571428571431 / 7, 1e-12);
}

TEST_F(DstatColumns, OneCaseAndNoCases) {
  // One case with a positive weight: roots 0, correlation undefined, a zero
  // covariance matrix.
  cwt_var = slot("W");
  for (int i = 1; i < 4; i++) dm_setval(0, slot("W"), i);
  ds_corr(2, vars_, m_, r_, p_);
  EXPECT_EQ(r_[0], 0.0);
  EXPECT_EQ(p_[1], -2.0);
  EXPECT_EQ(p_[0], 1.0);
  ds_cov(2, vars_, m_, p_);
  for (int k = 0; k < 3; k++) EXPECT_EQ(p_[k], 0.0);
  cwt_var = -1;
  int saved = dm_noc;
  dm_noc = 0;
  ds_cov(2, vars_, m_, p_);
  EXPECT_EQ(m_[0], 0.0);
  for (int k = 0; k < 3; k++) EXPECT_FALSE(std::signbit(p_[k]));
  for (int k = 0; k < 3; k++) EXPECT_EQ(p_[k], 0.0);
  dm_noc = saved;
}

}  // namespace
