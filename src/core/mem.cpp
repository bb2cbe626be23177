// Memory accounting and the per-command scratch arrays of mem.h.
#include "core/mem.h"
#include "core/msg.h"
#include <cstdlib>
#include <cstring>
#include <new>
#if defined(__linux__)
#include <sys/mman.h>
#endif

std::int64_t mem_current = 0;
std::int64_t mem_peak = 0;
std::int64_t mem_nfail = 0;

void mem_account(std::int64_t n, std::int64_t size) {
  mem_current += n * size;
  if (mem_current > mem_peak) mem_peak = mem_current;
}

void mem_bigadvise(void* p, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (!p || bytes < MEM_BIGBLOCK) return;
  // The advice goes by whole pages: from the page that holds the block's
  // start (the allocator's own header shares it) to the end of its last
  // page.  A refusal only leaves the small pages.
  constexpr std::uintptr_t kPage = 4096;
  const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p) & ~(kPage - 1);
  const std::uintptr_t e = (reinterpret_cast<std::uintptr_t>(p) + bytes + kPage - 1) & ~(kPage - 1);
  (void)madvise(reinterpret_cast<void*>(a), e - a, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

void* mem_bigcalloc(std::size_t bytes) {
  // calloc maps a large block afresh and leaves its pages unwritten until
  // they are used, so the advice holds when they are first written; a
  // block it takes from memory freed before keeps the pages it has.
  void* p = std::calloc(bytes > 0 ? bytes : 1, 1);
  if (p) mem_bigadvise(p, bytes);
  return p;
}

void mem_print() { msg_print("Current memory: %lld bytes.\n", static_cast<long long>(mem_current)); }

// One allocator per array: releases what the array holds, then allocates n
// zero-filled elements (n at most 0 only releases).
template <class T>
static int wk_alloc(WorkArray<T>& a, std::int64_t n) {
  if (a.n > 0) {
    std::free(a.p);
    mem_account(-a.n, static_cast<std::int64_t>(sizeof(T)));
    a.p = nullptr;
    a.n = 0;
  }
  if (n <= 0) return 0;
  if (static_cast<std::uint64_t>(n) > SIZE_MAX / sizeof(T)) {
    mem_nfail++;
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  void* p = std::calloc(static_cast<std::size_t>(n), sizeof(T));
  if (p) mem_bigadvise(p, static_cast<std::size_t>(n) * sizeof(T));
  if (!p) {
    mem_nfail++;
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  a.p = static_cast<T*>(p);
  a.n = n;
  mem_account(n, static_cast<std::int64_t>(sizeof(T)));
  return 0;
}

#define NUQ_WK_DEF(name, type) \
  WorkArray<type> name;        \
  int name##_alloc(std::int64_t n) { return wk_alloc(name, n); }
NUQ_WK_DEF(wk_d1, double) NUQ_WK_DEF(wk_d2, double) NUQ_WK_DEF(wk_d3, double)
NUQ_WK_DEF(wk_d4, double) NUQ_WK_DEF(wk_d5, double) NUQ_WK_DEF(wk_d6, double)
NUQ_WK_DEF(wk_d7, double) NUQ_WK_DEF(wk_d8, double) NUQ_WK_DEF(wk_d9, double)
NUQ_WK_DEF(wk_d10, double)
NUQ_WK_DEF(wk_i1, std::int32_t) NUQ_WK_DEF(wk_i2, std::int32_t) NUQ_WK_DEF(wk_i3, std::int32_t)
NUQ_WK_DEF(wk_i4, std::int32_t) NUQ_WK_DEF(wk_i5, std::int32_t) NUQ_WK_DEF(wk_i6, std::int32_t)
NUQ_WK_DEF(wk_i7, std::int32_t) NUQ_WK_DEF(wk_i8, std::int32_t) NUQ_WK_DEF(wk_i9, std::int32_t)
NUQ_WK_DEF(wk_i10, std::int32_t)
NUQ_WK_DEF(wk_c1, char) NUQ_WK_DEF(wk_c2, char) NUQ_WK_DEF(wk_c3, char)
NUQ_WK_DEF(wk_s1, std::int16_t) NUQ_WK_DEF(wk_s2, std::int16_t)
NUQ_WK_DEF(wk_p, void*)
#undef NUQ_WK_DEF

int wk_freeall() {
  wk_d1_alloc(0); wk_d2_alloc(0); wk_d3_alloc(0); wk_d4_alloc(0); wk_d5_alloc(0);
  wk_d6_alloc(0); wk_d7_alloc(0); wk_d8_alloc(0); wk_d9_alloc(0); wk_d10_alloc(0);
  wk_i1_alloc(0); wk_i2_alloc(0); wk_i3_alloc(0); wk_i4_alloc(0); wk_i5_alloc(0);
  wk_i6_alloc(0); wk_i7_alloc(0); wk_i8_alloc(0); wk_i9_alloc(0); wk_i10_alloc(0);
  wk_c1_alloc(0); wk_c2_alloc(0); wk_c3_alloc(0);
  wk_s1_alloc(0); wk_s2_alloc(0);
  wk_p_alloc(0);
  return 0;
}

std::int64_t wk_totalcount() {
  return wk_d1.n + wk_d2.n + wk_d3.n + wk_d4.n + wk_d5.n + wk_d6.n + wk_d7.n + wk_d8.n +
         wk_d9.n + wk_d10.n + wk_i1.n + wk_i2.n + wk_i3.n + wk_i4.n + wk_i5.n + wk_i6.n +
         wk_i7.n + wk_i8.n + wk_i9.n + wk_i10.n + wk_c1.n + wk_c2.n + wk_c3.n + wk_s1.n +
         wk_s2.n + wk_p.n;
}
