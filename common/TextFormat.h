#pragma once

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <variant>

// One argument of FormatText: a number or a text.
using FormatArg = std::variant<int64_t, QString>;

// printf-style filling of a (translated) message template. Supports %d, %u,
// %x, %X, %s and %% with flags "-0", width and precision. Hexadecimal digits
// are always upper case, whether the template says %x or %X.
QString FormatText(const QString& templ, std::initializer_list<FormatArg> args);
