#pragma once
// Conversions between parameter values and the 8-bit texts that cross ISettingsInterface.
// They never depend on a locale: full stop as decimal point, no digit grouping. A value
// written as text reads back as a text that sets exactly that value again.

#include <string>

std::string IntToString(int value);
std::string UnsignedToString(unsigned int value);
// Fixed-point, never an exponent, with at least `decimals` digits after the point and as
// many more as the value needs to read back exactly.
std::string DoubleToString(double value, int decimals);
std::string BoolToString(bool value);

// Each reads the whole text as one value of its type into *pValue and says whether it
// could; a text that is no such value leaves *pValue as it was.
// Decimal digits with an optional sign, white space around them allowed, within the range.
bool StringToInt(const std::string& text, int* pValue);
// Decimal digits with an optional plus sign, white space around them allowed, within the
// range; a negative number is none.
bool StringToUnsigned(const std::string& text, unsigned int* pValue);
// A finite decimal floating-point number, optionally signed, with an optional exponent,
// white space around it allowed; no infinity, NaN or hexadecimal form.
bool StringToDouble(const std::string& text, double* pValue);
// "1", "TRUE" and "true" are true, "0", "FALSE" and "false" false; nothing else is a bool.
bool StringToBool(const std::string& text, bool* pValue);
