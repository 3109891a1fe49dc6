/*
 * Reads a signed decimal number by hand, so that one too long for an int is cut to the limit
 * instead of being refused.
 */
#include "ui/port_number.h"

#include <QRegularExpression>
#include <limits>

std::optional<int> parse_port_number(const QString& text) {
    static const QRegularExpression signed_digits(QStringLiteral("\\A([+-]?)([0-9]+)\\z"));
    const QRegularExpressionMatch match = signed_digits.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const bool negative = match.capturedRef(1) == QLatin1String("-");
    const QStringRef digits = match.capturedRef(2);
    long long magnitude = 0;
    for (const QChar digit : digits) {
        magnitude = magnitude * 10 + (digit.unicode() - '0');
        // Tested after each digit, so magnitude cannot overflow before the loop ends.
        if (magnitude > std::numeric_limits<int>::max())
            return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}
