/*
 * Fills a message template in one scan from left to right, copying plain characters and replacing
 * each specifier with the next argument. An argument carries its own type, so one that does not
 * match its specifier is converted between number and text.
 */
#include "common/TextFormat.h"

QString FormatText(const QString& templ, std::initializer_list<FormatArg> args)
{
    QString out;
    auto next = args.begin();
    const int n = int(templ.size());
    for (int i = 0; i < n; ++i) {
        const QChar ch = templ[i];
        if (ch != u'%') {
            out += ch;
            continue;
        }
        int j = i + 1;
        if (j < n && templ[j] == u'%') {
            out += u'%';
            i = j;
            continue;
        }
        bool left = false, zero = false;
        for (; j < n && (templ[j] == u'-' || templ[j] == u'0'); ++j)
            (templ[j] == u'-' ? left : zero) = true;
        int width = 0;
        for (; j < n && templ[j].isDigit(); ++j)
            width = width * 10 + templ[j].digitValue();
        int precision = -1;
        if (j < n && templ[j] == u'.') {
            precision = 0;
            for (++j; j < n && templ[j].isDigit(); ++j)
                precision = precision * 10 + templ[j].digitValue();
        }
        // The template ends inside a specifier, so the rest is copied as it stands and no argument
        // is used: "50%" stays "50%".
        if (j >= n) {
            out += templ.mid(i);
            break;
        }
        const QChar conv = templ[j];
        QString piece;
        // A missing argument counts as the number 0. The argument is taken before the conversion
        // letter is checked, so an unknown letter uses one up as well.
        const FormatArg arg = next != args.end() ? *next++ : FormatArg(int64_t(0));
        if (conv == u's') {
            piece = std::holds_alternative<QString>(arg) ? std::get<QString>(arg)
                                                         : QString::number(std::get<int64_t>(arg));
            if (precision >= 0)
                piece.truncate(precision);
        } else if (conv == u'd' || conv == u'u' || conv == u'x' || conv == u'X') {
            int64_t v = std::holds_alternative<int64_t>(arg) ? std::get<int64_t>(arg)
                                                             : std::get<QString>(arg).toLongLong();
            QString digits;
            bool negative = false;
            if (conv == u'x' || conv == u'X') {
                // Like printf: a negative value prints as its 32-bit pattern.
                digits = QString::number(uint32_t(v), 16).toUpper();
            } else {
                negative = v < 0;
                // Adding 1 before the negation keeps the smallest int64_t from overflowing: -5
                // gives 4 + 1 = 5.
                digits = QString::number(negative ? -(v + 1) + uint64_t(1) : uint64_t(v));
            }
            if (precision >= 0 && digits.size() < precision)
                digits = QString(precision - digits.size(), u'0') + digits;
            // As in printf, "-" or a precision switches zero filling off. The sign takes one place
            // of the width, so %05d turns -42 into -0042.
            if (zero && !left && precision < 0) {
                const int room = width - (negative ? 1 : 0);
                if (digits.size() < room)
                    digits = QString(room - digits.size(), u'0') + digits;
            }
            piece = negative ? u'-' + digits : digits;
        } else {
            piece = templ.mid(i, j - i + 1);
        }
        if (piece.size() < width)
            piece = left ? piece + QString(width - piece.size(), u' ')
                         : QString(width - piece.size(), u' ') + piece;
        out += piece;
        i = j;
    }
    return out;
}
