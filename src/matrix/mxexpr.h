// Matrix expressions: compilation in matrix mode and element-by-element
// evaluation with wrap-around broadcasting of the operands (column by
// column over a range of cases when operators over several cases occur).
// Owns the per-token scratch arrays of one evaluation.
#pragma once

// Compiles text as a matrix expression: 0 with the result shape in rows and
// cols (iv on entry: intervals allowed; on return: an interval occurs), or
// -1 after "Syntax error (%d) in expression.".
int mx_exprparse(const char* text, int* rows, int* cols, int* iv);
// Evaluates the expression compiled last for result rows first ... end-1
// (0-based) and columns 0 ... cols-1 into out[i*cols+j+1]; with iv the
// upper bounds of interval results go to outhi.  0, or -1 after a message.
int mx_expreval(int first, int end, int cols, double* out, int iv, double* outhi);
// mexpr(expr,R) and mexpr1(A,expr,R): text is the whole command.
int mexpr(const char* text);
int mexpr1(const char* text);
