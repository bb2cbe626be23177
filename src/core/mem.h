// Memory accounting and the per-command scratch arrays.
// Owns the MemCounters (bytes booked and their peak), the 26 WorkArrays that
// any command may size and that wk_freeall releases after every command, and
// BookedVec, the std::vector wrapper that keeps the books balanced.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

extern std::int64_t mem_current;
extern std::int64_t mem_peak;
// Allocations of booked vectors and scratch arrays that could not be had:
// a caller whose helper failed without saying why learns it from the count.
extern std::int64_t mem_nfail;

// Books n elements of the given size (n negative for a release).
void mem_account(std::int64_t n, std::int64_t size);
// "Current memory: %d bytes." through msg_print.
void mem_print();

// Blocks of at least this many bytes are offered to the kernel for
// transparent huge pages (see mem_bigadvise).
constexpr std::size_t MEM_BIGBLOCK = std::size_t{2} << 20;

// Advises the kernel that the block [p, p + bytes), not yet written, may be
// backed by huge pages, when it has at least MEM_BIGBLOCK bytes: a pass
// over a million cases then takes one page fault and one TLB entry per
// 2 MB instead of 512 of each.  Nothing changes where the system does not
// have them.
void mem_bigadvise(void* p, std::size_t bytes);

// A zero-filled block of bytes for std::free, as calloc gives it; a large
// one is advised for huge pages.
void* mem_bigcalloc(std::size_t bytes);

// The allocator of the booked vectors: operator new; a large block starts
// on a huge-page boundary and is advised for huge pages before its
// elements are constructed, so that all of it can be backed by them.
constexpr std::size_t MEM_HUGEPAGE = std::size_t{2} << 20;
template <class T>
struct BigAlloc {
  using value_type = T;
  BigAlloc() = default;
  template <class U>
  BigAlloc(const BigAlloc<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = n * sizeof(T);
    if (bytes < MEM_BIGBLOCK) return static_cast<T*>(::operator new(bytes));
    T* p = static_cast<T*>(::operator new(bytes, std::align_val_t{MEM_HUGEPAGE}));
    // To the end of its last huge page: where the allocator's mapping
    // reaches that far, the block's tail is one too.
    mem_bigadvise(p, (bytes + MEM_HUGEPAGE - 1) & ~(MEM_HUGEPAGE - 1));
    return p;
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n * sizeof(T) < MEM_BIGBLOCK)
      ::operator delete(p);
    else
      ::operator delete(p, std::align_val_t{MEM_HUGEPAGE});
  }
  template <class U>
  bool operator==(const BigAlloc<U>&) const noexcept {
    return true;
  }
};

// One scratch array: zero-filled elements and their count (0 = unallocated).
template <class T>
struct WorkArray {
  T* p = nullptr;
  std::int64_t n = 0;
  T& operator[](std::int64_t i) { return p[i]; }
  const T& operator[](std::int64_t i) const { return p[i]; }
  T* data() { return p; }
};

#define NUQ_WK_DECL(name, type) \
  extern WorkArray<type> name;  \
  int name##_alloc(std::int64_t n);
NUQ_WK_DECL(wk_d1, double) NUQ_WK_DECL(wk_d2, double) NUQ_WK_DECL(wk_d3, double)
NUQ_WK_DECL(wk_d4, double) NUQ_WK_DECL(wk_d5, double) NUQ_WK_DECL(wk_d6, double)
NUQ_WK_DECL(wk_d7, double) NUQ_WK_DECL(wk_d8, double) NUQ_WK_DECL(wk_d9, double)
NUQ_WK_DECL(wk_d10, double)
NUQ_WK_DECL(wk_i1, std::int32_t) NUQ_WK_DECL(wk_i2, std::int32_t) NUQ_WK_DECL(wk_i3, std::int32_t)
NUQ_WK_DECL(wk_i4, std::int32_t) NUQ_WK_DECL(wk_i5, std::int32_t) NUQ_WK_DECL(wk_i6, std::int32_t)
NUQ_WK_DECL(wk_i7, std::int32_t) NUQ_WK_DECL(wk_i8, std::int32_t) NUQ_WK_DECL(wk_i9, std::int32_t)
NUQ_WK_DECL(wk_i10, std::int32_t)
NUQ_WK_DECL(wk_c1, char) NUQ_WK_DECL(wk_c2, char) NUQ_WK_DECL(wk_c3, char)
NUQ_WK_DECL(wk_s1, std::int16_t) NUQ_WK_DECL(wk_s2, std::int16_t)
NUQ_WK_DECL(wk_p, void*)
#undef NUQ_WK_DECL

// Releases all 26 scratch arrays; called only by cmd_reset.
int wk_freeall();
// Sum of the element counts of all scratch arrays (0 after every command).
std::int64_t wk_totalcount();

// A std::vector whose capacity is booked with mem_account: it books on
// growth and unbooks on release, so the figures return to where they were.
template <class T>
class BookedVec {
 public:
  BookedVec() = default;
  BookedVec(const BookedVec&) = delete;
  BookedVec& operator=(const BookedVec&) = delete;
  BookedVec(BookedVec&& o) noexcept : v_(std::move(o.v_)), booked_(o.booked_) { o.booked_ = 0; }
  BookedVec& operator=(BookedVec&& o) noexcept {
    if (this != &o) {
      release();
      v_ = std::move(o.v_);
      booked_ = o.booked_;
      o.booked_ = 0;
    }
    return *this;
  }
  ~BookedVec() { release(); }

  // Resizes to n value-initialised elements; returns false when the memory
  // cannot be had (the vector is then unchanged).
  bool resize(std::size_t n) {
    try {
      v_.resize(n);
    } catch (...) {
      mem_nfail++;
      return false;
    }
    sync();
    return true;
  }
  bool push_back(const T& x) {
    try {
      v_.push_back(x);
    } catch (...) {
      mem_nfail++;
      return false;
    }
    sync();
    return true;
  }
  void release() {
    Vec().swap(v_);
    sync();
  }
  std::size_t size() const { return v_.size(); }
  bool empty() const { return v_.empty(); }
  T* data() { return v_.data(); }
  const T* data() const { return v_.data(); }
  T& operator[](std::size_t i) { return v_[i]; }
  const T& operator[](std::size_t i) const { return v_[i]; }
  T* begin() { return v_.data(); }
  T* end() { return v_.data() + v_.size(); }
  const T* begin() const { return v_.data(); }
  const T* end() const { return v_.data() + v_.size(); }
  using Vec = std::vector<T, BigAlloc<T>>;
  Vec& raw() { return v_; }

 private:
  void sync() {
    std::int64_t now = static_cast<std::int64_t>(v_.capacity());
    if (now != booked_) mem_account(now - booked_, static_cast<std::int64_t>(sizeof(T)));
    booked_ = now;
  }
  Vec v_;
  std::int64_t booked_ = 0;
};
