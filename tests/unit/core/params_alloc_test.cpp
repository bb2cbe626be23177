// par_parse and cmd_reset of a command without list items allocate nothing:
// loops replay commands thousands of times.  Counts every operator new of
// the test program while a flag is set.
#include "params_fixture.h"
#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

// The replacement pair allocates with malloc and frees with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  if (counting) allocations++;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST_F(ParamsTest, ScalarCommandAllocatesNothing) {
  const char* text = "(tfmt=10.4,fmt=-12.3,nfmt=6,mxit=50,eps=1e-6,sig=0.05,ev=[1,0,2],"
                     "gt(2)=3,rx=0(0.5)2,sepc=%,csf,n=4)=2";
  parse(text, RHS_INT, 1);  // warm-up
  cmd_reset();
  allocations = 0;
  counting = true;
  int r1 = par_parse(text, RHS_INT, 1);
  int r2 = cmd_reset();
  int r3 = par_parse("", 0, 0);
  counting = false;
  EXPECT_EQ(r1, 0);
  EXPECT_EQ(r2, 0);
  EXPECT_EQ(r3, 0);
  EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
