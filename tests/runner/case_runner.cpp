// End-to-end case runner: runs one command file through nuq and compares
// standard output, standard error and the exit status with the case's
// expected files.  Only date stamps and the byte counts of memory lines are
// masked; every other character must match.
//
//   case_runner NUQ CASEDIR NAME SOURCEROOT WORKROOT
//
// Files of a case NAME in CASEDIR:
//   NAME.cf        the command file (run as: nuq cf=NAME.cf)
//   NAME.expected  expected standard output
//   NAME.args      optional: the command-line words instead of cf=NAME.cf
//                  (one per line)
//   NAME.stdin     optional: standard input (else /dev/null)
//   NAME.stderr    optional: expected standard error (else it must be empty)
//   NAME.status    optional: expected exit status (else 0)
//   NAME.env       optional: VAR=VALUE lines set for the run
// The case runs in a fresh copy of CASEDIR; the source root is put at the
// front of PATH so that the help file is found.
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

static bool read_file(const fs::path& p, std::string* out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *out = ss.str();
  return true;
}

static std::string mask(const std::string& s) {
  static const std::regex date(
      R"((Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4})");
  static const std::regex bytes(R"(-?[0-9]+ bytes)");
  static const std::regex paren(R"(-?[0-9]+ \(-?[0-9]+\) bytes)");
  std::string r = std::regex_replace(s, date, "<DATE>");
  r = std::regex_replace(r, paren, "<N> (<N>) bytes");
  r = std::regex_replace(r, bytes, "<N> bytes");
  return r;
}

static std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> v;
  std::string cur;
  for (char c : s) {
    if (c == '\n') {
      v.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) v.push_back(cur);
  return v;
}

static bool compare(const char* what, const std::string& expected, const std::string& actual) {
  std::string e = mask(expected), a = mask(actual);
  if (e == a) return true;
  std::cerr << "MISMATCH in " << what << "\n";
  auto el = lines_of(e), al = lines_of(a);
  std::size_t n = std::max(el.size(), al.size());
  for (std::size_t i = 0; i < n; i++) {
    const std::string* x = i < el.size() ? &el[i] : nullptr;
    const std::string* y = i < al.size() ? &al[i] : nullptr;
    if (x && y && *x == *y) continue;
    std::cerr << "line " << i + 1 << ":\n  expected: " << (x ? "[" + *x + "]" : "<none>")
              << "\n  actual:   " << (y ? "[" + *y + "]" : "<none>") << "\n";
    break;
  }
  if (e.size() != a.size() && lines_of(e).size() == lines_of(a).size())
    std::cerr << "(difference in line endings or a final newline)\n";
  std::cerr << "---- actual " << what << " ----\n" << actual << "---- end ----\n";
  return false;
}

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: case_runner NUQ CASEDIR NAME SOURCEROOT WORKROOT\n";
    return 2;
  }
  fs::path nuq = fs::absolute(argv[1]);
  fs::path dir = argv[2];
  std::string name = argv[3];
  fs::path root = fs::absolute(argv[4]);
  fs::path work = fs::path(argv[5]) / (dir.filename().string() + "." + name);

  std::error_code ec;
  fs::remove_all(work, ec);
  fs::create_directories(work);
  for (const auto& ent : fs::directory_iterator(dir)) {
    if (ent.is_regular_file()) fs::copy_file(ent.path(), work / ent.path().filename());
    else if (ent.is_directory())
      fs::copy(ent.path(), work / ent.path().filename(), fs::copy_options::recursive);
  }

  std::vector<std::string> args;
  std::string text;
  if (read_file(dir / (name + ".args"), &text)) {
    for (const auto& l : lines_of(text))
      if (!l.empty()) args.push_back(l);
  } else {
    args.push_back("cf=" + name + ".cf");
  }
  std::vector<std::string> env;
  if (read_file(dir / (name + ".env"), &text))
    for (const auto& l : lines_of(text))
      if (!l.empty()) env.push_back(l);

  fs::path out = work / ".stdout", err = work / ".stderr";
  fs::path in = fs::exists(dir / (name + ".stdin")) ? work / (name + ".stdin") : fs::path("/dev/null");

  pid_t pid = fork();
  if (pid < 0) {
    perror("fork");
    return 2;
  }
  if (pid == 0) {
    if (chdir(work.c_str()) != 0) _exit(127);
    int fi = open(in.c_str(), O_RDONLY);
    int fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fi < 0 || fo < 0 || fe < 0) _exit(127);
    dup2(fi, 0);
    dup2(fo, 1);
    dup2(fe, 2);
    const char* path = std::getenv("PATH");
    std::string p = root.string() + ":" + (path ? path : "/usr/bin:/bin");
    setenv("PATH", p.c_str(), 1);
    setenv("TZ", "UTC", 1);
    for (const auto& e : env) {
      auto eq = e.find('=');
      if (eq != std::string::npos) setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    std::vector<char*> av;
    std::string prog = nuq.string();
    av.push_back(prog.data());
    for (auto& a : args) av.push_back(a.data());
    av.push_back(nullptr);
    execv(prog.c_str(), av.data());
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  int status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);

  std::string expected, actual, eerr, aerr, estat;
  if (!read_file(dir / (name + ".expected"), &expected)) {
    std::cerr << "missing " << name << ".expected\n";
    return 2;
  }
  read_file(out, &actual);
  read_file(err, &aerr);
  read_file(dir / (name + ".stderr"), &eerr);
  int want = 0;
  if (read_file(dir / (name + ".status"), &estat)) want = std::atoi(estat.c_str());

  bool ok = compare("standard output", expected, actual);
  ok = compare("standard error", eerr, aerr) && ok;
  if (status != want) {
    std::cerr << "exit status " << status << ", expected " << want << "\n";
    ok = false;
  }
  if (ok) fs::remove_all(work, ec);
  return ok ? 0 : 1;
}
