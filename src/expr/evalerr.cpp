// Evaluation errors: the texts of the evaluators' error codes.
#include "core/msg.h"
#include "expr/compile.h"

// Translates an evaluator's numeric result code into one line of message output. A switch picks a
// fixed text, and a single exit below prints it behind a common prefix. Codes without a text still
// yield a message that shows the number, so a new code can't go unnoticed. Nothing is returned and
// no state is changed, so the caller has to do its own cleanup and return its own failure value,
// as evalf does after a nonzero rc.
void ex_eerror(int code) {
  // Null is kept as the marker for a code that has no text; the test after the switch relies on
  // it.
  const char* t = nullptr;
  switch (code) {
    case -1: t = "undefined reference (variable, x, y, or c term).\n"; break;
    case 1: t = "expression contains undefined operator or argument.\n"; break;
    case 2: t = "division by zero.\n"; break;
    case 3: t = "non-integers in modulus operator.\n"; break;
    case 4: t = "argument of exp exceeds limits.\n"; break;
    case 5: t = "argument of log is less than or equal to zero.\n"; break;
    case 6: t = "negative argument in sqrt.\n"; break;
    case 7: t = "negative or zero argument in lgam, digam or trigam.\n"; break;
    case 8: t = "icg arguments out of range.\n"; break;
    case 9: t = "icb arguments out of range.\n"; break;
    case 10: t = "incorrect arguments for tr(x,a,b).\n"; break;
    case 11: t = "argument for ndi out of range.\n"; break;
    case 12: t = "argument for td out of range.\n"; break;
    case 13: t = "argument for chd out of range.\n"; break;
    case 14: t = "argument for fd out of range.\n"; break;
    case 16: t = "error in argument to rdmn.\n"; break;
    case 17: t = "error: undefined intermediate function parameter.\n"; break;
    case 18: t = "error: undefined function argument.\n"; break;
    case 24: t = "expression contains an operator that cannot\nbe used for derivatives.\n"; break;
    case 27: t = "integration interval not positive.\n"; break;
    case 28: t = "no success in numerical integration.\n"; break;
    case 29: t = "at least one operator is not allowed in interval expression.\n"; break;
    case 30: t = "error in number of Hermite integration points.\n"; break;
    case 31: t = "misplaced integration variable t.\n"; break;
    case 32: t = "cannot calculate incomplete gamma integral.\n"; break;
    case 33: t = "cannot evaluate bc().\n"; break;
    case 34: t = "cannot evaluate bivn().\n"; break;
    case 35: t = "cannot init rdmn generator.\n"; break;
    case 36: t = "wrong index in rdmn operator.\n"; break;
    case 37: t = "need a square matrix.\n"; break;
    case 38: t = "exceeded maximal matrix dimension.\n"; break;
    case 39: t = "wrong number of arguments.\n"; break;
    case 40: t = "cannot evaluate mvn (for required accuracy).\n"; break;
    case 41: t = "improper correlation matrix.\n"; break;
    case 42: t = "error in poisson operator.\n"; break;
    case 43: t = "error in negbin operator.\n"; break;
    case 44: t = "can only calculate first derivative.\n"; break;
    // ex_mxindexval returns this code when a row or column index is out of range.
    case 45: t = "matrix indices not suitable for current object.\n"; break;
    case 46: t = "argument for rdp1 out of range.\n"; break;
    case 47: t = "need reference to a string variable.\n"; break;
    case 48: t = "error in range of arguments.\n"; break;
    case 90: t = "syntax error (missing operator?).\n"; break;
    // Belongs to the check made before ex_integral is called: the stack top must be below
    // maxstd-3.
    case 92: t = "insufficient stack space for derivatives.\n"; break;
    case 93: t = "if-then-else incompatible with type 2 operators.\n"; break;
    case 94:
      t = "can't evaluate this if-then-else construction\n"
          "with type 2 operators and/or type 4 variables.\n";
      break;
    case 95: t = "insufficient memory.\n"; break;
    case 96: t = "no cases in data matrix.\n"; break;
    case 97: t = "insufficient stack space.\n"; break;
    case 98: t = "type 2 operator contains c terms.\n"; break;
    case 99: t = "wrong combination of operator types.\n"; break;
    // Gaps in the numbering, such as 15 or 25, end here with t still null and are printed as
    // "unspecified (15)".
    default: break;
  }
  // Each text brings its own final newline, so this format has none; a new entry without one would
  // run into the next message.
  if (t) msg_print("Error type: %s", t);
  else msg_print("Error type: unspecified (%d).\n", code);
}
