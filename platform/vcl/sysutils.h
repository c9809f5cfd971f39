// Number and file-name helpers in the manner the program's texts need them.
#pragma once

#include <cstdint>
#include <string>

// The user's decimal separator, from the default locale (the desktop's unless the program sets one).
char DecimalSeparator();

// General format with at most 15 significant digits: fixed notation unless the value is 1E15 or
// more or below 0.0001 in magnitude, then "d.dddE-x" (no plus sign, no leading exponent zeros).
// A value that is not finite is written as "INF", "-INF" or "NAN".
std::string FloatToStr(double value);
std::string FloatToStr(double value, char decimalSeparator);

std::string IntToStr(std::int64_t value);
std::string UIntToStr(std::uint32_t value);
// Upper-case hexadecimal with at least `digits` digits (leading zeros); negative values as their
// 64-bit two's complement.
std::string IntToHex(std::int64_t value, int digits);

// Whole number of a text, or `fallback` when the text is not one (surrounding blanks allowed).
std::int64_t StrToInt64Def(const std::string& text, std::int64_t fallback);

// Rounds to the nearest whole number, halves to the even neighbour; written in decimal.
std::string RoundToStr(double value);

// Folder of a path with its trailing separator ("" when there is none), and the name without it.
std::string ExtractFilePath(const std::string& path);
std::string ExtractFileName(const std::string& path);

// Full path of the running program's executable file.
std::string ExeFileName();
