// The random numbers and the heap of the GRASP searches.
#include <gtest/gtest.h>
#include "graph/gheap.h"
#include <cstdint>
#include <vector>

namespace {

// Park and Miller's check: from the state 1, the 10000th number is
// 1043618065 (their published value for the minimal standard generator).
TEST(GraspRandom, MinimalStandardCheckValue) {
  std::int64_t x = 1;
  double u = 0;
  for (int k = 0; k < 10000; k++) u = rn_parkmiller(&x);
  EXPECT_EQ(x, 1043618065);
  EXPECT_DOUBLE_EQ(u, 1043618065 * 4.656612875e-10);
  // The largest state stays below 2^31 - 1 and the product needs no more
  // than 64 bits.
  x = 2147483646;
  rn_parkmiller(&x);
  EXPECT_EQ(x, 2147483647 - 16807);
}

// A drawn position lies in 0 ... len - 1 for every length.
TEST(GraspRandom, PickStaysInRange) {
  std::int64_t x = 270001;
  for (std::int64_t len : {1, 2, 3, 7, 1000, 2147483647}) {
    for (int k = 0; k < 1000; k++) {
      std::int64_t p = rn_pick(&x, len);
      ASSERT_GE(p, 0);
      ASSERT_LT(p, len);
    }
  }
}

// Keys come out ascending whatever the order they went in; the value
// travels with its key.
TEST(GraspHeap, PopsInKeyOrder) {
  Heap h;
  const std::vector<std::int64_t> keys = {5, -3, 9, 0, 5, 2, -3, 11, 7, 1};
  for (std::size_t k = 0; k < keys.size(); k++) heap_insert(h, keys[k], static_cast<std::int64_t>(k));
  std::int64_t key, val, last = -1000;
  int n = 0;
  while (heap_pop(h, &key, &val)) {
    EXPECT_GE(key, last);
    EXPECT_EQ(keys[static_cast<std::size_t>(val)], key);
    last = key;
    n++;
  }
  EXPECT_EQ(n, static_cast<int>(keys.size()));
  EXPECT_FALSE(heap_pop(h, &key, &val));
}

}  // namespace
