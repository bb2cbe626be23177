// A writer of LZW-packed archives for the tests and benchmarks of the
// archive reader, kept apart from the reader's own code so that it checks
// it: a bit-by-bit CRC-16, a code writer with the decoder's code widths, a
// greedy LZW packer, and the archive layout (header, an entry before each
// member's data, a null entry; 9- to 13-bit codes, 256 clear, 257 end).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zoowrite {

// CRC-16 with the reflected polynomial 0xA001, bit by bit.
inline std::uint16_t crc16(const std::string& s) {
  std::uint16_t crc = 0;
  for (unsigned char c : s) {
    crc ^= c;
    for (int k = 0; k < 8; k++) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

// Codes packed least significant bit first, each as wide as the decoder
// has it when it reads the code: 9 bits after a clear, one more once the
// strings added reach 512, 1024, 2048 and 4096 (a string is added for
// every code but the first after a clear and the clear and end codes).
struct CodeWriter {
  std::vector<unsigned char> out;
  std::uint64_t acc = 0;
  int nbits = 0;
  int next = 258;
  bool first = true;
  int width() const {
    int w = 9;
    while (w < 13 && next >= (1 << w)) w++;
    return w;
  }
  void put(int code) {
    acc |= static_cast<std::uint64_t>(code) << nbits;
    nbits += width();
    while (nbits >= 8) {
      out.push_back(static_cast<unsigned char>(acc));
      acc >>= 8;
      nbits -= 8;
    }
    if (code == 256) {
      next = 258;
      first = true;
    } else if (code != 257) {
      if (!first) next++;
      first = false;
    }
  }
  std::vector<unsigned char> done() {
    if (nbits > 0) out.push_back(static_cast<unsigned char>(acc));
    nbits = 0;
    return out;
  }
};

// Greedy LZW packing; a clear when the table holds 8192 codes, or after
// every clear_every codes when that is given.
inline std::vector<unsigned char> pack(const std::string& s, int clear_every = 0) {
  CodeWriter cw;
  // Per code and character: the code of the string one character longer.
  std::vector<int> child(8192 * 256, -1);
  std::vector<int> used;
  auto find = [&](int code, char c) -> int& { return child[code * 256 + static_cast<unsigned char>(c)]; };
  cw.put(256);
  int since = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    int code = static_cast<unsigned char>(s[i++]);
    while (i < s.size() && find(code, s[i]) >= 0) code = find(code, s[i++]);
    cw.put(code);
    since++;
    if (i < s.size()) {
      if (cw.next + 1 >= 8192 || (clear_every > 0 && since >= clear_every)) {
        // A clear instead of the string that the next code would add.
        cw.put(256);
        for (int k : used) child[k] = -1;
        used.clear();
        since = 0;
      } else {
        // The decoder adds the string when it reads the next code.
        find(code, s[i]) = cw.next;
        used.push_back(code * 256 + static_cast<unsigned char>(s[i]));
      }
    }
  }
  cw.put(257);
  return cw.done();
}

inline std::vector<unsigned char> codes(const std::vector<int>& list) {
  CodeWriter cw;
  for (int c : list) cw.put(c);
  return cw.done();
}

struct Member {
  std::string name;
  std::vector<unsigned char> packed;
  std::uint32_t size;
  std::uint16_t crc;
};

inline void put32(std::vector<unsigned char>& b, std::uint32_t x) {
  for (int i = 0; i < 4; i++) b.push_back(static_cast<unsigned char>(x >> (8 * i)));
}

// An archive of LZW members: header, an entry before each member's data,
// a null entry.
inline std::vector<unsigned char> archive(const std::vector<Member>& ms) {
  std::vector<unsigned char> b = {'Z', 'O', 'O', ' ', '2', '.', '1', '0'};
  b.resize(20, 0);
  put32(b, 0xFDC4A7DCu);
  put32(b, 42);
  put32(b, static_cast<std::uint32_t>(-42));
  b.resize(42, 0);
  for (const Member& m : ms) {
    const std::uint32_t here = static_cast<std::uint32_t>(b.size());
    const std::uint32_t next = here + 51 + static_cast<std::uint32_t>(m.packed.size());
    put32(b, 0xFDC4A7DCu);
    b.push_back(1);
    b.push_back(1);  // LZW
    put32(b, next);
    put32(b, here + 51);
    for (int k = 0; k < 4; k++) b.push_back(0);
    b.push_back(static_cast<unsigned char>(m.crc));
    b.push_back(static_cast<unsigned char>(m.crc >> 8));
    put32(b, m.size);
    put32(b, static_cast<std::uint32_t>(m.packed.size()));
    for (int k = 0; k < 10; k++) b.push_back(0);
    char nm[13] = {};
    std::snprintf(nm, sizeof nm, "%s", m.name.c_str());
    b.insert(b.end(), nm, nm + 13);
    b.insert(b.end(), m.packed.begin(), m.packed.end());
  }
  put32(b, 0xFDC4A7DCu);
  b.resize(b.size() + 47, 0);
  return b;
}

}  // namespace zoowrite
