#include "Arithmetic.h"

#include "NumberRules.h"

#include <muParser.h>

#include <cmath>
#include <string>

namespace plankora {

namespace {

bool allowed(QChar c) {
    return (c >= u'0' && c <= u'9') || QStringView(u".E+-*/^()").contains(c);
}

}  // namespace

double evaluateArithmetic(QStringView expression) {
    std::string text;
    text.reserve(static_cast<std::size_t>(expression.size()));
    for (const QChar c : expression) {
        // Checking the characters first keeps muparser's functions, constants
        // and logical operators out of reach.
        if (!allowed(c))
            throw MalformedExpression("unexpected character in expression");
        text += static_cast<char>(c.unicode());
    }
    if (text.empty())
        return 0.0;

    // Building a parser defines its whole vocabulary; keep one per thread.
    thread_local mu::Parser parser;
    double value = 0.0;
    try {
        parser.SetExpr(text);
        value = parser.Eval();
    } catch (const mu::Parser::exception_type& e) {
        throw MalformedExpression(e.GetMsg());
    }
    if (!std::isfinite(value))
        throw NumberError(std::isnan(value) ? NumberError::Kind::DivisionByZero : NumberError::Kind::Overflow);
    return value;
}

}  // namespace plankora
