#pragma once

// Evaluation of the arithmetic an operator may type into a length: numbers,
// + - * / ^ and round brackets, nothing else (no names, functions or
// constants).

#include <QStringView>

#include <stdexcept>

namespace plankora {

// An expression the evaluator cannot read.
class MalformedExpression : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The value of the expression. An empty expression is 0. Throws
// MalformedExpression for a character outside digits, ".", "E" (in an
// exponent), + - * / ^ ( ) or for a syntax error, and NumberError when the
// result is not a finite number (a division by zero, an overflow).
double evaluateArithmetic(QStringView expression);

}  // namespace plankora
