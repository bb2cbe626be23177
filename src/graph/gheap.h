// The random numbers and the priority queue of the GRASP searches
// (independent sets and quadratic assignment).
#pragma once
#include <cstdint>
#include <vector>

// The minimal standard generator of Park and Miller: the state becomes
// 16807 * state mod (2^31 - 1); returns the new state times 4.656612875e-10.
inline double rn_parkmiller(std::int64_t* state) {
  *state = (16807 * *state) % 2147483647;
  return static_cast<double>(*state) * 4.656612875e-10;
}

// Position 0 ... len - 1 drawn from the generator's new state: the state
// divided by trunc((2^31 - 1) / len), at most len - 1.
inline std::int64_t rn_pick(std::int64_t* state, std::int64_t len) {
  rn_parkmiller(state);
  std::int64_t pos = *state / (2147483647 / len);
  return pos < len ? pos : len - 1;
}

// A binary min-heap of (key, value) pairs, 1-based: insertion sifts up while
// the parent's key is at least the new key; removal takes the root, moves
// the last element to the root and sifts it down to the smaller child.
struct Heap {
  std::vector<std::int64_t> key{0};
  std::vector<std::int64_t> val{0};
  std::int64_t size() const { return static_cast<std::int64_t>(key.size()) - 1; }
  void clear() {
    key.resize(1);
    val.resize(1);
  }
};

inline void heap_insert(Heap& h, std::int64_t key, std::int64_t val) {
  h.key.push_back(key);
  h.val.push_back(val);
  std::size_t k = h.key.size() - 1;
  while (k > 1 && h.key[k / 2] >= key) {
    h.key[k] = h.key[k / 2];
    h.val[k] = h.val[k / 2];
    k /= 2;
  }
  h.key[k] = key;
  h.val[k] = val;
}

// Removes the root into *key and *val; false when the heap is empty.
inline bool heap_pop(Heap& h, std::int64_t* key, std::int64_t* val) {
  std::size_t n = h.key.size() - 1;
  if (n == 0) return false;
  *key = h.key[1];
  *val = h.val[1];
  std::int64_t lk = h.key[n];
  std::int64_t lv = h.val[n];
  h.key.pop_back();
  h.val.pop_back();
  n--;
  if (n == 0) return true;
  std::size_t k = 1;
  for (;;) {
    std::size_t c = 2 * k;
    if (c > n) break;
    if (c + 1 <= n && h.key[c + 1] < h.key[c]) c++;
    if (!(h.key[c] < lk)) break;
    h.key[k] = h.key[c];
    h.val[k] = h.val[c];
    k = c;
  }
  h.key[k] = lk;
  h.val[k] = lv;
  return true;
}
