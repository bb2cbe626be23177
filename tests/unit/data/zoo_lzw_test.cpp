// The LZW decoder of archive members, through the member reader: members
// packed by a small LZW packer of the test's own (or spelled out code by
// code) come back byte for byte, across code width changes, clear codes,
// the code that follows its own definition, strings longer than a register
// move, strings older than the decoder's window and blocks of any length;
// damaged code streams, sizes and CRCs end the member with the messages
// of a damaged member.
#include <gtest/gtest.h>

#include "../unit_state.h"
#include "../data/vartab_fixture.h"
#include "core/cmd.h"
#include "data/exchange/archive.h"
#include "zoo_writer.h"
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using zoowrite::archive;
using zoowrite::codes;
using zoowrite::crc16;
using zoowrite::Member;
using zoowrite::pack;

class ZooLzw : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    cbuf_.emplace(20000);
    base_ = testing::TempDir() + "nuq_zoolzw_" + std::to_string(getpid());
  }
  void TearDown() override {
    captured([] { cmd_exec("arcd=off"); });
    std::remove((base_ + ".zoo").c_str());
    std::remove((base_ + ".adf").c_str());
    cbuf_.reset();
    DataTest::TearDown();
  }
  // Opens an archive of the members (and a variable description member
  // last); the protocol of arcd=.
  std::string open(std::vector<Member> ms) {
    // The variable description member first: the members follow it in
    // rows 1, 2, ...
    const std::string vdf = "X 1 0 1\n";
    ms.insert(ms.begin(), Member{"V.VDF", pack(vdf), static_cast<std::uint32_t>(vdf.size()), crc16(vdf)});
    const std::vector<unsigned char> z = archive(ms);
    std::FILE* fp = std::fopen((base_ + ".zoo").c_str(), "wb");
    EXPECT_NE(fp, nullptr);
    std::fwrite(z.data(), 1, z.size(), fp);
    std::fclose(fp);
    std::string adf = base_ + ".zoo\n";
    for (std::size_t i = 0; i < ms.size(); i++)
      adf += std::to_string(i + 1) + " " + ms[i].name + (i == 0 ? " 2" : " 1") + " 0 1 0\n";
    fp = std::fopen((base_ + ".adf").c_str(), "w");
    EXPECT_NE(fp, nullptr);
    std::fputs(adf.c_str(), fp);
    std::fclose(fp);
    return captured([&] { cmd_exec(("arcd=" + base_ + ".adf").c_str()); });
  }
  // The decoded bytes of member m (row m of the description), refill by
  // refill; *rc 0, or -1 after
  // the error (its message in *msg).
  std::string decode(int m, int* rc, std::string* msg) {
    std::string s;
    *rc = 0;
    *msg = captured([&] {
      if (zoo_bufs(1) != 0) {
        *rc = -2;
        return;
      }
      for (;;) {
        if (arc_refill(m) < 0) {
          *rc = -1;
          return;
        }
        if (zd_avail == 0) return;
        s.append(reinterpret_cast<const char*>(zd_cur), static_cast<std::size_t>(zd_avail));
      }
    });
    return s;
  }
  static Member member(const std::string& name, const std::string& data, int clear_every = 0) {
    return {name, pack(data, clear_every), static_cast<std::uint32_t>(data.size()), crc16(data)};
  }
  std::optional<CmdBuffer> cbuf_;
  std::string base_;
};

std::string random_bytes(std::size_t n, unsigned seed, int range) {
  std::string s;
  unsigned x = seed;
  for (std::size_t i = 0; i < n; i++) {
    x = x * 1103515245u + 12345u;
    s += static_cast<char>((x >> 16) % static_cast<unsigned>(range));
  }
  return s;
}

// Text from a few long random words: long strings, and strings that stay
// in the table long after the text they were read from.
std::string words(std::size_t n, unsigned seed) {
  std::vector<std::string> voc;
  unsigned x = seed;
  auto rnd = [&x] {
    x = x * 1103515245u + 12345u;
    return x >> 16;
  };
  for (int k = 0; k < 12; k++) {
    std::string w;
    for (unsigned j = 0, len = 20 + rnd() % 180; j < len; j++) w += static_cast<char>('a' + rnd() % 26);
    voc.push_back(w);
  }
  std::string s;
  while (s.size() < n) s += voc[rnd() % voc.size()] + (rnd() % 8 == 0 ? "\n" : " ");
  return s;
}

TEST_F(ZooLzw, RoundTrips) {
  // Short strings read once more after a run of 100000 bytes, in the same
  // table: they are spelled out along their prefixes.
  const std::string sample = random_bytes(8000, 9, 4);
  const std::string far = sample + std::string(100000, 'z') + sample;
  std::string lines;
  for (int i = 0; lines.size() < 300000; i++) lines += std::to_string(i * 7919 % 100003) + "  " + std::to_string(i) + ".25\n";
  struct Case {
    const char* name;
    std::string data;
    int clear_every;
  } cases[] = {
      {"EMPTY.DAT", "", 0},
      {"ONE.DAT", "x", 0},
      {"TWO.DAT", "xy", 0},
      {"KWK.DAT", std::string(7, 'a'), 0},
      {"RUN.DAT", std::string(300000, 'a'), 0},  // every code follows its own definition
      {"ALL.DAT", random_bytes(2000, 1, 256), 0},
      {"RAND.DAT", random_bytes(400000, 2, 256), 0},  // clears when the table is full
      {"DIGITS.DAT", random_bytes(300000, 3, 12), 0},
      {"CLEARS.DAT", random_bytes(100000, 4, 40), 37},
      {"CLEAR1.DAT", random_bytes(5000, 5, 5), 1},
      {"LINES.DAT", lines, 0},
      {"WORDS.DAT", words(1500000, 6), 0},
      {"WORDS2.DAT", words(200000, 7), 600},
      {"FAR.DAT", far, 0},
  };
  std::vector<Member> ms;
  for (const Case& c : cases) ms.push_back(member(c.name, c.data, c.clear_every));
  std::string out = open(ms);
  ASSERT_NE(out.find("Checking definition of files in archive."), std::string::npos) << out;
  for (std::size_t i = 0; i < std::size(cases); i++) {
    int rc = 0;
    std::string msg;
    const std::string got = decode(static_cast<int>(i) + 1, &rc, &msg);
    EXPECT_EQ(rc, 0) << cases[i].name << ": " << msg;
    EXPECT_EQ(msg, "") << cases[i].name;
    EXPECT_EQ(got.size(), cases[i].data.size()) << cases[i].name;
    EXPECT_TRUE(got == cases[i].data) << cases[i].name;
  }
}

TEST_F(ZooLzw, SpelledCodeStreams) {
  // A member that is only its end code (or a clear and the end) is empty;
  // a code read right after its own definition repeats the previous
  // string and its first character; a table of 8202 codes is full but not
  // damaged while no further string is added.
  std::vector<int> full = {256, 'q'};
  std::string fulltext = "q";
  for (int i = 0; i < 8202 - 258; i++) {
    full.push_back('a' + i % 26);
    fulltext += static_cast<char>('a' + i % 26);
  }
  full.push_back(256);
  full.push_back('z');
  fulltext += 'z';
  full.push_back(257);
  struct Case {
    const char* name;
    std::vector<int> codes;
    std::string data;
  } cases[] = {
      {"END.DAT", {257}, ""},
      {"CLEAREND.DAT", {256, 257}, ""},
      {"KWK.DAT", {256, 'a', 258, 259, 257}, "aaaaaa"},
      {"KWK2.DAT", {256, 'a', 'b', 258, 260, 257}, "abababa"},
      {"FULL.DAT", full, fulltext},
  };
  std::vector<Member> ms;
  for (const Case& c : cases)
    ms.push_back({c.name, codes(c.codes), static_cast<std::uint32_t>(c.data.size()), crc16(c.data)});
  open(ms);
  for (std::size_t i = 0; i < std::size(cases); i++) {
    int rc = 0;
    std::string msg;
    EXPECT_EQ(decode(static_cast<int>(i) + 1, &rc, &msg), cases[i].data) << cases[i].name;
    EXPECT_EQ(rc, 0) << cases[i].name << ": " << msg;
  }
}

TEST_F(ZooLzw, DamagedMembers) {
  const std::string text = random_bytes(200000, 8, 30);
  std::vector<unsigned char> cut = pack(text);
  cut.resize(cut.size() / 2);
  std::vector<int> overfull = {256, 'q'};
  for (int i = 0; i < 8202 - 258 + 1; i++) overfull.push_back('a');
  overfull.push_back(257);
  const char* damaged = "Error: member %s of the archive is damaged.\n";
  const char* sizecrc = "Error: member %s of the archive is damaged (size or CRC).\n";
  struct Case {
    const char* name;
    std::vector<unsigned char> packed;
    std::uint32_t size;
    std::uint16_t crc;
    const char* message;
  } cases[] = {
      {"FIRST.DAT", codes({256, 300, 257}), 1, 0, damaged},        // a string right after a clear
      {"AHEAD.DAT", codes({256, 'a', 259, 257}), 3, 0, damaged},   // beyond the next code
      {"KWKCLR.DAT", codes({256, 258, 257}), 2, 0, damaged},       // the next code after a clear
      {"OVERFULL.DAT", codes(overfull), 7946, 0, damaged},         // a string added to a full table
      {"SIZE.DAT", pack(text), static_cast<std::uint32_t>(text.size() + 1), crc16(text), sizecrc},
      {"CRC.DAT", pack(text), static_cast<std::uint32_t>(text.size()), static_cast<std::uint16_t>(crc16(text) ^ 1),
       sizecrc},
      // Codes run on into what follows the member in the archive: here the
      // next member's entry, and for the last member the null entry and
      // the end of the file.
      {"NOEND.DAT", codes({256, 'a', 'b'}), 2, crc16("ab"), damaged},
      {"CUT.DAT", cut, static_cast<std::uint32_t>(text.size()), crc16(text), damaged},
  };
  std::vector<Member> ms;
  for (const Case& c : cases) ms.push_back({c.name, c.packed, c.size, c.crc});
  open(ms);
  for (std::size_t i = 0; i < std::size(cases); i++) {
    int rc = 0;
    std::string msg;
    decode(static_cast<int>(i) + 1, &rc, &msg);
    char want[200];
    std::snprintf(want, sizeof want, cases[i].message, cases[i].name);
    EXPECT_EQ(rc, -1) << cases[i].name;
    EXPECT_EQ(msg, want) << cases[i].name;
    // A further refill delivers nothing (and says nothing more).
    std::string again = captured([&] { arc_refill(static_cast<int>(i) + 1); });
    EXPECT_EQ(zd_avail, 0);
    EXPECT_EQ(again, "");
  }
}

}  // namespace
