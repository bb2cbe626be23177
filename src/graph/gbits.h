// Bit vectors and bit matrices: byte arrays of bits, element k is bit
// k mod 8 of byte k / 8 with the most significant bit first; element (i,j)
// of a matrix of n columns is bit i*n + j.
#pragma once
#include "data/datamatrix.h"
#include <cstdint>
#include <cstring>

// Bytes of a vector of n bits (n / 8 + 1).
inline std::uint64_t bit_bytes(std::uint64_t n) { return n / 8 + 1; }

inline void bit_set(std::uint64_t k, unsigned char* v, int flag) {
  if (flag) v[k >> 3] |= bit_mask[k & 7];
  else v[k >> 3] &= static_cast<unsigned char>(~bit_mask[k & 7]);
}
inline int bit_test(std::uint64_t k, const unsigned char* v) {
  return (v[k >> 3] & bit_mask[k & 7]) ? 1 : 0;
}
inline void bitm_set(std::uint64_t i, std::uint64_t j, std::uint64_t n, unsigned char* m, int flag) {
  bit_set(i * n + j, m, flag);
}
inline int bitm_test(std::uint64_t i, std::uint64_t j, std::uint64_t n, const unsigned char* m) {
  return bit_test(i * n + j, m);
}
// Row b of source (n columns) into row a of target.
inline void bitm_copyrow(std::uint64_t a, unsigned char* target, std::uint64_t b,
                         const unsigned char* source, std::uint64_t n) {
  for (std::uint64_t j = 0; j < n; j++) bit_set(a * n + j, target, bit_test(b * n + j, source));
}
