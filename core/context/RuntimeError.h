#pragma once

#include <QString>

#include <stdexcept>

namespace plankora {

// A run-time error with a number and a description, as the program's error
// handlers report them. Property setters raise the object-error base plus a
// message number.
class RuntimeError : public std::runtime_error {
public:
    static constexpr int kObjectErrorBase = static_cast<int>(0x80040000u);
    static constexpr int kTypeMismatch = 13;
    static constexpr int kObjectNotSet = 91;
    static constexpr int kInvalidUseOfNull = 94;

    RuntimeError(int number, QString description, QString source = QString())
        : std::runtime_error(description.toStdString()),
          number_(number),
          description_(std::move(description)),
          source_(std::move(source)) {}

    int number() const noexcept { return number_; }
    QString description() const { return description_; }
    QString source() const { return source_; }

private:
    int number_;
    QString description_;
    QString source_;
};

}  // namespace plankora
