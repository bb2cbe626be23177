// The small pieces of the running smoothers: medians and mid-means, the
// nearest-neighbour windows, and the series routines at their limits.
#include <gtest/gtest.h>

#include "core/mach.h"
#include "stats/smooth.h"

namespace {

TEST(Smooth, MediansAndMidMeans) {
  EXPECT_EQ(smd_med3(3, 1, 2), 2);
  EXPECT_EQ(smd_med5(5, 1, 4, 2, 3), 3);
  EXPECT_EQ(smd_med5(1, 1, 1, 9, 9), 1);
  EXPECT_EQ(smd_mid4(4, 1, 3, 2), 2.5);
  EXPECT_EQ(smd_mid4(7, 7, 7, 7), 7);
}

TEST(Smooth, NearestNeighbourWindows) {
  const double x[] = {1, 2, 10};
  int lo = -1, hi = -1;
  // r = 3 at the first value: the left side is exhausted.
  sm_nnwin(3, x, 3, 0, &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 2);
  // Equal distances on both sides: the left neighbour.
  const double e[] = {0, 1, 2, 3};
  sm_nnwin(4, e, 2, 1, &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 1);
  // r below 1 is a window of the value alone; r >= n the whole series.
  sm_nnwin(4, e, 0, 2, &lo, &hi);
  EXPECT_EQ(lo, 2);
  EXPECT_EQ(hi, 2);
  sm_nnwin(4, e, 9, 2, &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 3);
  // Means over two neighbours of 0, 1, 2, 3: windows {0,1}, {0,1}, {1,2},
  // {2,3}; with r >= n every value stays.
  double out[4];
  sm_nnmean(4, e, out, 2);
  const double want[] = {0.5, 0.5, 1.5, 2.5};
  for (int i = 0; i < 4; i++) EXPECT_EQ(out[i], want[i]) << i;
  sm_nnmean(4, e, out, 4);
  for (int i = 0; i < 4; i++) EXPECT_EQ(out[i], e[i]);
}

TEST(Smooth, SeriesLimitsAndFaults) {
  mach(0);
  double one[] = {5};
  EXPECT_EQ(smd_series("3R", 1, 1, one), 0);
  EXPECT_EQ(one[0], 5);
  double x[] = {1, 9, 2, 8, 3};
  const double w[] = {0.5, 0.25};
  EXPECT_EQ(sma_series(5, x, 0, w, 1, 1), 0);
  EXPECT_EQ(x[1], 9);
  // A fault stops the smoother code; the items before it stay applied.
  double y[] = {1, 9, 2, 8, 3};
  EXPECT_EQ(smd_series("3Q", 1, 5, y), -1);
  EXPECT_EQ(y[1], 2);  // med(1, 9, 2)
  double z[] = {1, 9, 2, 8, 3};
  EXPECT_EQ(smd_series("3R", 1, 5, z), 0);
  EXPECT_EQ(z[1], 2);
  EXPECT_EQ(smd_series("tH", 1, 5, z), -1);
}

}  // namespace
