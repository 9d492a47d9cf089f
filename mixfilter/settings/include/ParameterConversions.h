#pragma once
// Conversions between parameter values and the 8-bit texts that cross ISettingsInterface.
// They never depend on a locale: full stop as decimal point, no digit grouping.

#include <string>

std::string IntToString(int value);
std::string UnsignedToString(unsigned int value);
// Fixed-point, never an exponent, rounded to exactly `decimals` digits after the point.
std::string DoubleToString(double value, int decimals);
std::string BoolToString(bool value);

// Leading white space, an optional sign, decimal digits; the rest is ignored. No digits
// give 0, a number beyond the range gives the nearest end of it.
int StringToInt(const std::string& text);
// As formatted stream input reads an unsigned number; no number (none at all, one that
// does not fit in 32 bits, or a negative one) gives 0.
unsigned int StringToUnsigned(const std::string& text);
// As formatted stream input reads a decimal floating-point number; no number, or one
// beyond the range of a double, gives 0.0.
double StringToDouble(const std::string& text);
// "1", "TRUE", "true" are true and "0", "FALSE", "false" false; anything else is true.
bool StringToBool(const std::string& text);
