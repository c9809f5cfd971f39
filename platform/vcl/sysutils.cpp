/*
 * Turns numbers into text and back and splits slash-separated paths, with free functions that keep
 * no state between calls. Floating-point text comes from the FloatToStr that takes a separator;
 * the one-argument form fills in the locale's, and RoundToStr borrows it for infinities and NaN.
 * Parsing reports failure through the caller's fallback value, not through an exception.
 */
#include "vcl/sysutils.h"

#include <QCoreApplication>
#include <QLocale>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unistd.h>
#include <vector>

char DecimalSeparator()
{
    const QString sep = QLocale().decimalPoint();
    // The result is a single char, so a separator that is longer or outside ASCII cannot be
    // returned and '.' stands in for it.
    if (sep.size() == 1 && sep.at(0).unicode() < 0x80)
        return static_cast<char>(sep.at(0).unicode());
    return '.';
}

std::string FloatToStr(double value)
{
    return FloatToStr(value, DecimalSeparator());
}

std::string FloatToStr(double value, char sep)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    // Also true for -0.0, which is therefore written without a sign.
    if (value == 0)
        return "0";

    // Round to 15 significant digits once; the digits and the exponent then decide the notation.
    char buf[64];
    // 1234.5 becomes "1.23450000000000e+03". Rounding can raise the exponent: 999999999999999.9
    // becomes 1.00000000000000e+15 and so is written "1E15".
    std::snprintf(buf, sizeof buf, "%.14e", value);
    std::string s(buf);
    const bool negative = s[0] == '-';
    if (negative)
        s.erase(0, 1);
    const std::size_t epos = s.find('e');
    const int exponent = std::atoi(s.c_str() + epos + 1);
    std::string digits = s.substr(0, 1) + s.substr(2, epos - 2);   // 15 digits, no point
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out = negative ? "-" : "";
    if (exponent >= 15 || exponent < -4) {
        out += digits[0];
        if (digits.size() > 1) {
            out += sep;
            out += digits.substr(1);
        }
        out += 'E';
        out += std::to_string(exponent);
        return out;
    }
    // 0.00123 has the digits "123" and exponent -3, so two zeros go between the separator and the
    // digits.
    if (exponent < 0) {
        out += '0';
        out += sep;
        out += std::string(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
        return out;
    }
    // 1500 has the digits "15" and exponent 3: four integer digits, two of them padded zeros. For
    // 1234.5 the digits "12345" are split after the fourth.
    const std::size_t intDigits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= intDigits) {
        out += digits + std::string(intDigits - digits.size(), '0');
        return out;
    }
    out += digits.substr(0, intDigits);
    out += sep;
    out += digits.substr(intDigits);
    return out;
}

std::string IntToStr(std::int64_t value) { return std::to_string(value); }
std::string UIntToStr(std::uint32_t value) { return std::to_string(value); }

std::string IntToHex(std::int64_t value, int digits)
{
    static const char hex[] = "0123456789ABCDEF";
    // Unsigned, so that the shift brings in zeros and the loop ends for negative values too; -1
    // gives sixteen F.
    auto v = static_cast<std::uint64_t>(value);
    std::string out;
    do {
        out.insert(out.begin(), hex[v & 0xF]);
        v >>= 4;
    } while (v != 0);
    if (static_cast<int>(out.size()) < digits)
        out.insert(0, static_cast<std::size_t>(digits) - out.size(), '0');
    return out;
}

std::int64_t StrToInt64Def(const std::string& text, std::int64_t fallback)
{
    std::string_view v(text);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
        v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
        v.remove_suffix(1);
    if (v.empty())
        return fallback;
    std::size_t i = 0;
    if (v[0] == '+' || v[0] == '-')
        i = 1;
    if (i == v.size())
        return fallback;
    // strtoll would stop at the first foreign character and take "12abc" as 12, so every character
    // is checked beforehand.
    for (std::size_t k = i; k < v.size(); ++k)
        if (v[k] < '0' || v[k] > '9')
            return fallback;
    const std::string s(v);
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would look
    // like a failure.
    errno = 0;
    char* end = nullptr;
    const long long r = std::strtoll(s.c_str(), &end, 10);
    if (errno == ERANGE)
        return fallback;
    return r;
}

std::string RoundToStr(double value)
{
    if (!std::isfinite(value))
        return FloatToStr(value);
    // nearbyint follows the default rounding mode, which rounds halves to even.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", std::nearbyint(value));
    std::string s(buf);
    // Values such as -0.4 round to negative zero, which printf writes with its sign.
    if (s == "-0")
        s = "0";
    return s;
}

std::string ExtractFilePath(const std::string& path)
{
    const std::size_t p = path.rfind('/');
    return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

std::string ExtractFileName(const std::string& path)
{
    const std::size_t p = path.rfind('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

std::string ExeFileName()
{
    std::vector<char> buf(4096);
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n > 0)
        return std::string(buf.data(), static_cast<std::size_t>(n));
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath().toStdString();
    return std::string();
}
