// Expression scanner and recursive-descent parser: text to postfix items.
#include "expr/parse.h"
#include "core/control.h"
#include "core/msg.h"
#include "core/scan.h"
#include "data/datamatrix.h"
#include "data/namelist.h"
#include "data/vartab.h"
#include "expr/compile.h"
#include "expr/optab.h"
#include "matrix/mxtab.h"
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

// Turns expression text into a flat list of items, operands before their operator, held in three
// parallel buffers for code, value and index. ex_scan reads one token ahead into the shared token
// variables; ex_sum, ex_prod, ex_power and ex_primary call each other downwards, and brackets,
// arguments and indices lead back to ex_sum. A level is entered with its first token already
// scanned and leaves with the token behind its text as the current one. Errors are recorded in
// ex_err, and the levels return once it is set. In matrix mode the terms also raise an estimate of
// the result's dimensions.
const char* ex_cur = "";
int ex_tok = 0;
double ex_tokval = 0.0;
int ex_toknargs = 0;
int ex_err = 0;
// Starts at 1 so that a minus at the very front of the text is taken as a sign.
int ex_unary = 1;
int ex_neg = 0;
int ex_pendminus = 0;
int ex_varseen = 0;
int ex_ivseen = 0;
int ex_ifdepth = 0;
int ex_rcflag = 0;
int ex_mxmode = 0;
int ex_nrows = 1;
int ex_ncols = 1;

// Set while the current token is the 0 that stands for a unary minus in
// front of an opening bracket.
static int ex_synzero = 0;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A unary minus is kept as the sign of a code, so ranges are compared on the absolute value:
// -10004 is the negated variable in slot 4.
int iabs(int a) { return a < 0 ? -a : a; }

// The dimension estimates only rise. From 1 by 1, <1,2,3> raises them to 3 by 1 and a further
// <1,2>' to 3 by 2.
void grow(int* d, int n) {
  if (n > *d) *d = n;
}

// Room for one more item; otherwise the buffer is full (-1).
bool room() {
  if (ex_ncode < ex_cap) return true;
  // An error recorded earlier is kept, since it is nearer to the cause than the full buffer.
  if (ex_err == 0) ex_err = -1;
  return false;
}

// The three buffers are filled at the same position and must stay in step. A false return implies
// that ex_err is set, so callers can simply return.
bool emit(int code, double value, int index) {
  if (!room()) return false;
  ex_code[ex_ncode] = code;
  ex_value[ex_ncode] = value;
  ex_index[ex_ncode] = index;
  ex_ncode++;
  return true;
}

// A number, a bracket, an interval, a name without list and most operator
// calls cannot be followed directly by an opening bracket.
void no_bracket() {
  if (ex_err == 0 && ex_tok == '(') ex_err = -25;
}

// Stops the scan with an error; the token becomes the end of the text.
int scan_fail(int code) {
  // The caller moves ex_cur past the bad text before it comes here, because exists_call goes on
  // scanning from that position.
  ex_err = code;
  ex_neg = 0;
  ex_tokval = 0.0;
  return ex_tok = 0;
}

// Steps over what looks like a malformed number, so that exists( can go on
// behind it.
const char* skip_badnumber(const char* s) {
  if (*s == '-') s++;
  while (is_digit(*s) || *s == '.' || *s == 'e' || *s == 'E') {
    // The sign of an exponent is taken together with its letter, so for 1e+x the scan goes on at
    // the x.
    if ((*s == 'e' || *s == 'E') && (s[1] == '+' || s[1] == '-')) s++;
    s++;
  }
  return s;
}

// The items of a call's matrix argument: a matrix name with two columns or
// more, emitted as the matrix slot.
void matrix_arg() {
  if (ex_err) return;
  if (ex_tok != tk_matrix) {
    ex_err = -14;
    return;
  }
  int k = iabs(static_cast<int>(ex_tokval)) - tc_matrix;
  if (mx_cols(k) < 2) {
    ex_err = -15;
    return;
  }
  if (!emit(static_cast<int>(ex_tokval), k, 0)) return;
  ex_scan();
}

// The operand behind * / & ^ %: a unary minus in front of a bracket negates
// that operand only, as 0 - operand in its place.
void neg_operand(void (*operand)()) {
  // The flag tells this zero from a 0 written in the text. For 2*-(3) the items become 2, 0, 3,
  // minus, times, which is -6; without this step the zero alone would be the factor, giving 2*0-3
  // = -3.
  if (ex_tok == tk_number && ex_synzero) {
    if (!emit(0, 0.0, 0)) return;
    ex_scan();  // the owed minus
    ex_scan();  // the bracket
    operand();
    if (ex_err == 0) emit(2, 2.0, 0);
    return;
  }
  operand();
}

// pre(V) and suc(V): the variable name is read straight from the text.
void prevsuc(int c) {
  int k = iabs(c);
  if (*ex_cur != '(') {
    ex_err = -3;
    return;
  }
  const char* p = ex_cur + 1;
  int len = 0;
  int v = ex_varlookup(p, &len);
  if (v < 0 || p[len] != ')') {
    v = -1;
    len = vt_namelen(p);
    // pre may name the variable that is just being defined, which the look-up need not know yet;
    // suc may not. The lengths are compared first so that a mere prefix of the name does not
    // match.
    if (k == 1510 && vt_defidx >= 0 && vt_defname && len > 0 &&
        static_cast<int>(std::strlen(vt_defname)) == len && std::strncmp(p, vt_defname, len) == 0 &&
        p[len] == ')')
      v = vt_defidx;
  }
  if (v < 0) {
    ex_err = -11;
    return;
  }
  // Continues behind the closing bracket. No argument item is put out; the slot travels as the
  // value of the call item itself.
  ex_cur = p + len + 1;
  if (!emit(c, v, 0)) return;
  ex_scan();
}

// exists(Name): whether the one token inside the brackets scans without
// error; the answer is fixed now and the error is forgotten.
void exists_call(int c) {
  ex_scan();
  double v = (ex_err != 0 || ex_tok == ')') ? -1.0 : 0.0;
  // With exists() the bracket is already the current token, and another scan would lose it. In the
  // other cases this scan fetches it, also after a failed name, whose text has been stepped over.
  if (ex_tok != ')') ex_scan();
  ex_err = 0;
  if (!emit(c, v, 0)) return;
  ex_expect(')');
}

// slen(A,,B) and glen(A,,B): the variables from A to B in definition order.
int range_call(int firstpos) {
  // The bound must be one plain variable. A negated one has a code below tc_var and a column term
  // one from tc_column on, so both are refused.
  if (ex_ncode - firstpos != 1 || ex_code[firstpos] < tc_var || ex_code[firstpos] >= tc_column) {
    ex_err = -18;
    return 0;
  }
  ex_expect(',');
  if (ex_err) return 0;
  if (ex_tok != ',') {
    ex_err = -3;
    return 0;
  }
  ex_scan();
  int lastpos = ex_ncode;
  ex_primary();
  if (ex_err) return 0;
  if (ex_ncode - lastpos != 1 || ex_code[lastpos] < tc_var || ex_code[lastpos] >= tc_column) {
    ex_err = -18;
    return 0;
  }
  int v1 = ex_code[firstpos] - tc_var, v2 = ex_code[lastpos] - tc_var;
  if (v1 > v2) {
    ex_err = -18;
    return 0;
  }
  // The upper bound is already in the buffer, but the variables between have to come before it, so
  // it is saved, taken off and put out again at the end. With variables in slots 3, 5 and 8, a
  // range from 3 to 8 gives 10003, 10005, 10008 and a count of 3.
  int lc = ex_code[lastpos], lx = ex_index[lastpos];
  double lv = ex_value[lastpos];
  ex_ncode--;
  int count = 1;
  for (int v = vt_nextvar(v1); v >= 0 && v < v2; v = vt_nextvar(v)) {
    if (!emit(tc_var + v, v, 0)) return 0;
    count++;
  }
  if (!emit(lc, lv, lx)) return 0;
  return count + 1;
}

// The last variable term among the items before the call item.
double last_var(double fallback) {
  // Looks back through the whole buffer, not just the arguments of this call. Negated variables
  // have negative codes and are passed over.
  for (int i = ex_ncode - 1; i >= 0; i--)
    if (ex_code[i] >= tc_var && ex_code[i] < tc_column) return ex_code[i];
  return fallback;
}

// The arguments are put out first and the call item last, with the argument count as its value.
// Between the arguments of if( and of the integrals, marker items are inserted, so that the parts
// can be told apart in the flat list.
void call() {
  int c = static_cast<int>(ex_tokval);
  int k = iabs(c);
  int n = ex_toknargs;
  if (k == 119) ex_ivseen = 1;
  // Saved rather than cleared at the end, so that a row( inside the argument of another row( does
  // not switch the dimension estimate on again too early.
  int rc_before = ex_rcflag;
  if (k == 415 || k == 416) {
    if (!emit(tc_rcstart, 0.0, 0)) return;
    ex_rcflag = 1;
  }
  if (k == 186 || k == 189 || k == 193) {
    if (ex_ncode != 0) {
      ex_err = -16;
      return;
    }
    if (!emit(tc_intstart, k == 186 ? 184 : k == 189 ? 187 : 190, 0)) return;
  }
  if (k == 1509 || k == 1510) {
    prevsuc(c);
    return;
  }
  ex_scan();
  if (ex_tok != '(') {
    ex_err = -3;
    return;
  }
  if (k == 418) {
    exists_call(c);
    return;
  }
  ex_scan();
  int firstpos = ex_ncode;
  if (k == 123) matrix_arg();
  else ex_sum();
  if (ex_err) return;
  int count = 1;
  if (n == -1) {
    count = range_call(firstpos);
  } else if (n == 0) {
    while (ex_err == 0 && ex_tok == ',') {
      ex_scan();
      ex_sum();
      count++;
    }
  } else {
    if (k == 209) ex_ifdepth++;
    for (int a = 2; a <= n && ex_err == 0; a++) {
      if (ex_tok != ',') {
        ex_err = -3;
        return;
      }
      // The depth in the marker code keeps nested calls apart. An outer if(a,b,c) gives a, 150001
      // with value 1, b, 150001 with 2, c, 150001 with 3, then 209; an if( inside it uses 150002.
      // The integral markers carry their own position in the buffer as value.
      if (k == 209) emit(tc_branch + ex_ifdepth, a - 1, 0);
      else if (k == 186) emit(185, ex_ncode, 0);
      else if (k == 189) emit(188, ex_ncode, 0);
      else if (k == 193) emit(a == 2 ? 191 : 192, ex_ncode, 0);
      if (ex_err) return;
      ex_scan();
      // These operators take a matrix name as their second argument, which ex_sum would refuse
      // outside matrix mode.
      if (a == 2 && (k == 413 || k == 414 || k == 405)) matrix_arg();
      else ex_sum();
      count++;
    }
    if (ex_err) return;
    if (k == 209) {
      if (!emit(tc_branch + ex_ifdepth, 3.0, 0)) return;
      ex_ifdepth--;
    }
  }
  if (ex_err) return;
  ex_expect(')');
  if (ex_err) return;
  double v = count;
  if (k == 451 || k == 452 || k == 453 || k == 1526) v = last_var(v);
  if (!emit(c, v, 0)) return;
  ex_rcflag = rc_before;
  no_bracket();
}

// The count covers the index expressions and the separator items, but not single commas, which
// leave no item. [1,,4,7] gives 1, tc_seprange, 4, 7 and then tc_idxlist with value 4. A separator
// stands between its two operands, not behind them.
void index_list() {
  ex_scan();
  int n = 0;
  for (;;) {
    ex_sum();
    if (ex_err) return;
    n++;
    if (ex_tok == ',') {
      ex_scan();
      if (ex_tok == ',') {
        if (!emit(tc_seprange, 0.0, 0)) return;
        n++;
        ex_scan();
      }
      continue;
    }
    if (ex_tok == ':') {
      if (!emit(tc_sepcolon, 0.0, 0)) return;
      n++;
      ex_scan();
      continue;
    }
    break;
  }
  ex_expect(']');
  if (ex_err) return;
  emit(tc_idxlist, n, 0);
}

}  // namespace

int ex_scan() {
  ex_synzero = 0;
  char ch = *ex_cur;
  if (ch == '-') {
    if (!ex_unary) {
      ex_cur++;
      return ex_tok = '-';
    }
    ex_neg = 1;
    ex_unary = 0;
    ex_cur++;
    ch = *ex_cur;
  }
  ex_unary = 0;
  // Only prints the macro number; the character is then scanned like any other.
  if (ch == '$') out_direct("currmac=%d\n", currmac);

  if (vt_namestart(static_cast<unsigned char>(ch))) {
    const char* at = ex_cur;
    int n = vt_namelen(at);
    ex_cur += n;
    // Names longer than any table name cannot match anything.
    char name[64];
    bool fits = n < static_cast<int>(sizeof name);
    if (fits) {
      std::memcpy(name, at, n);
      name[n] = '\0';
    } else {
      name[0] = '\0';
    }
    int code = 0, tok = 0, len = 0;
    // The order decides between equal names: a matrix hides a variable, and a variable hides a
    // namelist.
    int k = fits ? mx_find(name, 0) : -1;
    if (k >= 0) {
      // Matrix codes end where the variable codes begin.
      if (k >= tc_var - tc_matrix) return scan_fail(-13);
      code = tc_matrix + k;
      tok = tk_matrix;
    } else if (fits && mx_islocal(name)) {
      ex_err = -23;
      ex_neg = 0;
      ex_tokval = 0.0;
      return ex_tok = tk_matrix;
    } else if ((k = ex_varlookup(at, &len)) >= 0) {
      code = tc_var + k;
      ex_varseen = 1;
      tok = tk_var;
    } else if (fits && (k = nl_find(name)) >= 0) {
      code = tc_namelist + k;
      tok = tk_namelist;
    } else {
      return scan_fail(-10);
    }
    if (ex_neg) {
      code = -code;
      ex_neg = 0;
    }
    ex_tokval = code;
    return ex_tok = tok;
  }

  if (ch >= 'a' && ch <= 'z') {
    // Tested before the operator look-up, so a word beginning with c and a digit is always a
    // column term.
    if (ch == 'c' && is_digit(ex_cur[1])) {
      const char* s = ex_cur + 1;
      long i = 0;
      while (is_digit(*s)) {
        // Growth stops once the number has reached a million, so a long run of digits cannot
        // overflow and still fails the range test below. The limit there works out as 9999, so
        // c9999 gets code 59999 and c10000 is refused.
        if (i < 1000000) i = i * 10 + (*s - '0');
        s++;
      }
      ex_cur = s;
      // Column numbers stop below the end of the counted column range, so
      // that every column the text names is one that nvar( provides.
      long imax = tc_colmax < tc_colend - tc_column - 1 ? tc_colmax : tc_colend - tc_column - 1;
      if (i < 1 || i > imax) return scan_fail(-12);
      int code = tc_column + static_cast<int>(i);
      if (ex_neg) {
        code = -code;
        ex_neg = 0;
      }
      ex_tokval = code;
      return ex_tok = tk_var;
    }
    int len = 0, nargs = 0;
    int code = ex_oplookup(ex_cur, &len, &nargs);
    if (code < 0) {
      ex_cur += len;
      return scan_fail(-4);
    }
    if (len < 0) {
      ex_cur += -len;
      if (*ex_cur != '[') return scan_fail(-3);
      ex_cur = skip_group(ex_cur);
    } else {
      ex_cur += len;
    }
    if (ex_neg) {
      code = -code;
      ex_neg = 0;
    }
    ex_tokval = code;
    ex_toknargs = nargs;
    // From 1890 on a name stands alone, which takes in the case constants and the parameters of
    // user functions from 2000 and 3000 on.
    return ex_tok = iabs(code) >= 1890 ? tk_name : tk_call;
  }

  if (is_digit(ch) || ch == '.') {
    const char* s = ex_cur;
    if (ex_neg) {
      ex_neg = 0;
      // The minus becomes part of the number, so -2^2 raises -2 to the power 2, while -(2)^2 is
      // scanned as 0 - (2)^2.
      s = ex_cur - 1;
    }
    const char* e = ex_numend(s);
    if (!e) {
      ex_cur = skip_badnumber(s);
      return scan_fail(-6);
    }
    // The span holds only digits, a point, an exponent and signs, so the
    // conversion reads exactly what was checked.
    std::string num(s, e);
    ex_tokval = std::strtod(num.c_str(), nullptr);
    ex_cur = e;
    return ex_tok = tk_number;
  }

  if (ch == '#') {
    const char* s = ex_cur + 1;
    std::uint64_t v = 0;
    int nd = 0;
    bool big = false;
    while (is_digit(*s) || (*s >= 'a' && *s <= 'f')) {
      v = v * 16 + static_cast<std::uint64_t>(is_digit(*s) ? *s - '0' : *s - 'a' + 10);
      // Resetting v keeps the next multiplication within 64 bits, and big remembers the overflow.
      // #ff gives 255, and the largest value accepted is #ffffffff.
      if (v > 0xffffffffULL) big = true, v = 0;
      nd++;
      s++;
    }
    ex_cur = s;
    if (nd == 0 || big) return scan_fail(-6);
    double d = static_cast<double>(v);
    if (ex_neg) {
      d = -d;
      ex_neg = 0;
    }
    ex_tokval = d;
    return ex_tok = tk_number;
  }

  if (ex_neg) {
    ex_neg = 0;
    // A minus in front of a bracket is delivered in three scans, as the number 0, a minus and the
    // bracket. ex_cur stays on the bracket during the first two.
    if (ch == '(') {
      ex_pendminus = 1;
      ex_synzero = 1;
      ex_tokval = 0.0;
      return ex_tok = tk_number;
    }
    if (ch) ex_cur++;
    return scan_fail(-7);
  }
  if (ex_pendminus) {
    ex_pendminus = 0;
    return ex_tok = '-';
  }
  // The end of the text stays the current position.
  if (ch == '\0') return ex_tok = 0;
  ex_cur++;
  // A minus behind one of these characters is a sign. The minus itself is not among them, so in
  // a--b the second one is an operator again and ex_primary reports -2. The end of the text has to
  // return before this test, because strchr also finds the terminating zero.
  if (std::strchr("%&(*+,/<[^", ch)) ex_unary = 1;
  return ex_tok = static_cast<unsigned char>(ch);
}

void ex_expect(int t) {
  if (ex_err) return;
  if (ex_tok == t) ex_scan();
  else ex_err = -3;
}

// At least one digit is needed, before or behind the point: 5. and .5 are accepted, a lone point
// is not. An exponent letter must be followed by digits, so 1e fails as a whole instead of ending
// after the 1.
const char* ex_numend(const char* p) {
  const char* s = p;
  if (*s == '+' || *s == '-') s++;
  int nd = 0;
  bool point = false;
  while (is_digit(*s) || (*s == '.' && !point)) {
    if (*s == '.') point = true;
    else nd++;
    s++;
  }
  if (nd == 0) return nullptr;
  if (*s == 'e' || *s == 'E') {
    s++;
    if (*s == '+' || *s == '-') s++;
    int ne = 0;
    while (is_digit(*s)) {
      s++;
      ne++;
    }
    if (ne == 0 || *s == 'e' || *s == 'E') return nullptr;
  }
  return s;
}

int ex_varlookup(const char* p, int* len) {
  int n = vt_namelen(p);
  *len = n;
  if (n == 0) return -1;
  return vt_lookup(p, n);
}

// Every bracket, argument and index nests through ex_sum; deeper nesting
// than this is refused as a full parser stack instead of overflowing the
// machine stack.
constexpr int EX_MAXNEST = 2000;
static int ex_nest = 0;

void ex_sum() {
  if (ex_err || !room()) return;
  if (ex_nest >= EX_MAXNEST) {
    ex_err = -1;
    return;
  }
  struct Nest {
    // The destructor lowers the depth on each way out of ex_sum, including the returns after an
    // error.
    Nest() { ex_nest++; }
    ~Nest() { ex_nest--; }
  } nest;
  ex_prod();
  // The loop groups from the left: a-b-c gives a, b, 2, c, 2. The value 2.0 of an operator item is
  // its number of operands.
  while (ex_err == 0 && (ex_tok == '+' || ex_tok == '-' || ex_tok == '|')) {
    int op = ex_tok == '+' ? 1 : ex_tok == '-' ? 2 : 8;
    ex_scan();
    ex_prod();
    if (ex_err) return;
    emit(op, 2.0, 0);
  }
}

void ex_prod() {
  if (ex_err || !room()) return;
  ex_power();
  while (ex_err == 0 && (ex_tok == '*' || ex_tok == '&' || ex_tok == '/')) {
    int op = ex_tok == '*' ? 3 : ex_tok == '&' ? 4 : 5;
    ex_scan();
    neg_operand(ex_power);
    if (ex_err) return;
    emit(op, 2.0, 0);
  }
}

// Equal operators group from the left here too, so 2^3^2 gives 2, 3, 6, 2, 6, which is (2^3)^2 =
// 64. The % operator shares this level and binds tighter than a product.
void ex_power() {
  if (ex_err || !room()) return;
  ex_primary();
  while (ex_err == 0) {
    if (ex_tok == '^' || ex_tok == '%') {
      int op = ex_tok == '^' ? 6 : 7;
      ex_scan();
      neg_operand(ex_primary);
      if (ex_err) return;
      emit(op, 2.0, 0);
    } else if (ex_tok == '[') {
      index_list();
    } else {
      break;
    }
  }
}

void ex_primary() {
  if (ex_err || !room()) return;
  switch (ex_tok) {
    case '(':
      ex_scan();
      ex_sum();
      ex_expect(')');
      no_bracket();
      return;
    // A square bracket at the start of an operand opens an interval, while behind a finished
    // operand ex_power reads it as an index list. The item put out has the same code as iv(a,b).
    case '[':
      ex_ivseen = 1;
      ex_scan();
      ex_sum();
      ex_expect(',');
      ex_sum();
      ex_expect(']');
      if (ex_err) return;
      if (!emit(119, 2.0, 0)) return;
      no_bracket();
      return;
    case tk_number:
      if (!emit(0, ex_tokval, 0)) return;
      ex_scan();
      no_bracket();
      return;
    case tk_var: {
      int c = static_cast<int>(ex_tokval), a = iabs(c);
      if (!emit(c, a - tc_var, a)) return;
      ex_scan();
      if (!ex_mxmode) return;
      if (ex_tok == '(') {
        // The single form V(i) still counts as a full column of dm_noc rows, whereas an index pair
        // leaves the estimate alone. Inside row( or col( nothing is counted.
        int single = ex_mxindex(c);
        if (single && !ex_rcflag) grow(&ex_nrows, dm_noc);
      } else if (!ex_rcflag) {
        grow(&ex_nrows, dm_noc);
        grow(&ex_ncols, 1);
      }
      return;
    }
    case tk_matrix: {
      if (!ex_mxmode) {
        ex_err = -13;
        return;
      }
      int c = static_cast<int>(ex_tokval), a = iabs(c), k = a - tc_matrix;
      if (!emit(c, k, a)) return;
      ex_scan();
      if (ex_tok == '(') {
        int single = ex_mxindex(c);
        if (single && !ex_rcflag) grow(&ex_nrows, mx_rows(k));
      } else if (!ex_rcflag) {
        grow(&ex_nrows, mx_rows(k));
        grow(&ex_ncols, mx_cols(k));
      }
      return;
    }
    case tk_namelist: {
      if (!ex_mxmode || dm_noc == 0) {
        ex_err = -20;
        return;
      }
      int c = static_cast<int>(ex_tokval), a = iabs(c), k = a - tc_namelist;
      if (!emit(c, k, a)) return;
      ex_scan();
      if (ex_tok == '(') {
        int single = ex_mxindex(c);
        if (single && !ex_rcflag) grow(&ex_nrows, dm_noc);
      } else if (!ex_rcflag) {
        grow(&ex_nrows, dm_noc);
        grow(&ex_ncols, nl_count(k));
      }
      return;
    }
    case tk_name:
      if (!emit(static_cast<int>(ex_tokval), 0.0, 0)) return;
      ex_scan();
      no_bracket();
      return;
    case '<': {
      if (!ex_mxmode) {
        ex_err = -22;
        return;
      }
      ex_scan();
      int n = 0;
      for (;;) {
        ex_sum();
        if (ex_err) return;
        n++;
        if (ex_tok != ',') break;
        ex_scan();
      }
      ex_expect('>');
      if (ex_err) return;
      // The apostrophe behind the closing > is what makes the list a row; without it the same n
      // elements count as n rows.
      if (ex_tok == '\'') {
        ex_scan();
        if (!emit(tc_rowvec, n, 0)) return;
        if (!ex_rcflag) {
          grow(&ex_nrows, 1);
          grow(&ex_ncols, n);
        }
      } else {
        if (!emit(tc_colvec, n, 0)) return;
        if (!ex_rcflag) {
          grow(&ex_nrows, n);
          grow(&ex_ncols, 1);
        }
      }
      return;
    }
    case tk_call:
      call();
      return;
    default:
      ex_err = -2;
      return;
  }
}

// The term is already in the buffer and its indices follow it, so M(2,3) gives M, 2, 3 and
// tc_mxelem. The signed code of the term is repeated in the index field of the closing item.
int ex_mxindex(int term) {
  // The current token is the opening bracket; a point directly behind it or
  // behind the comma stands for all rows or all columns.
  bool allrows = false, allcols = false;
  // The character behind the point is tested too, because .5 is an ordinary number and has to go
  // through ex_sum.
  if (ex_cur[0] == '.' && (ex_cur[1] == ',' || ex_cur[1] == ')')) {
    allrows = true;
    ex_cur++;
    ex_scan();
  } else {
    ex_scan();
    ex_sum();
  }
  if (ex_err) return 0;
  if (ex_tok == ')') {
    if (allrows) {
      ex_err = -21;
      return 0;
    }
    ex_scan();
    emit(tc_single, 2.0, term);
    return 1;
  }
  if (ex_tok != ',') {
    ex_err = -21;
    return 0;
  }
  if (ex_cur[0] == '.' && ex_cur[1] == ')') {
    allcols = true;
    ex_cur++;
    ex_scan();
  } else {
    ex_scan();
    ex_sum();
  }
  if (ex_err) return 0;
  if (ex_tok != ')') {
    ex_err = -21;
    return 0;
  }
  ex_scan();
  // The value is 1 for the term plus 1 for each index expression that was put out; a point leaves
  // no item and is not counted.
  if (allrows && allcols) emit(tc_mxall, 1.0, term);
  else if (allrows) emit(tc_mxcol, 2.0, term);
  else if (allcols) emit(tc_mxrow, 2.0, term);
  else emit(tc_mxelem, 3.0, term);
  return 0;
}

// The texts bring their own line ends, so the format has none. A code without a case, such as -5,
// prints the default text.
void ex_cerror(int code) {
  const char* t;
  switch (code) {
    case -1: t = "parser stack overflow.\n"; break;
    case -2: t = "expression contains unknown operators.\n"; break;
    case -3: t = "syntax error.\n"; break;
    case -4: t = "expression contains undefined operator or argument.\n"; break;
    case -6: t = "scan error for floating point number.\n"; break;
    case -7: t = "misplaced minus sign.\n"; break;
    case -8: t = "reference to an undefined variable.\n"; break;
    case -9: t = "wrong reference to an Xi term.\n"; break;
    case -10: t = "probably wrong reference to a variable or matrix.\n"; break;
    case -11:
      t = "error in pre or suc operator, syntax is: pre(VName), suc(VName).\n"
          "suc operator must refer to a previously defined variable.\n";
      break;
    case -12: t = "ci term needs positive integer i.\n"; break;
    case -13: t = "cannot use matrix reference.\n"; break;
    case -14: t = "need reference to a matrix.\n"; break;
    case -15: t = "matrix should have at least two columns.\n"; break;
    case -16: t = "integral must be first term in expression.\n"; break;
    case -17: t = "t operator may only occur inside integral.\n"; break;
    case -18: t = "error in sequence definition.\n"; break;
    case -19: t = "inconsistent matrix dimensions.\n"; break;
    case -20: t = "cannot use reference to namelist.\n"; break;
    case -21: t = "syntax error in matrix indices.\n"; break;
    case -22: t = "cannot use vector expression.\n"; break;
    case -23: t = "reference to undefined local matrix.\n"; break;
    case -24: t = "unvalid reference to macro argument.\n"; break;
    case -25: t = "misplaced bracket.\n"; break;
    case -26: t = "expression may not contain intervals.\n"; break;
    case -27: t = "cannot combine str with other operators.\n"; break;
    default: t = "unspecified.\n"; break;
  }
  msg_print("Error type: %s", t);
}
