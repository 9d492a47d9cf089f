#include "ParameterConversions.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace {

// The text without the white space around it.
std::string_view Trimmed(const std::string& text)
{
    const char* const space = " \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return std::string_view();
    const std::size_t last = text.find_last_not_of(space);
    return std::string_view(text).substr(first, last - first + 1);
}

// The whole trimmed text as one number, read by from_chars, which knows no locale and
// refuses a number beyond the type's range; a plus sign may lead, as a minus sign may.
template <class Number>
bool ReadWholeNumber(const std::string& text, Number* pValue)
{
    std::string_view number = Trimmed(text);
    if (number.empty())
        return false;
    if (number.size() > 1 && number[0] == '+' && number[1] != '-')
        number.remove_prefix(1);
    const char* const end = number.data() + number.size();
    Number value{};
    const std::from_chars_result read = std::from_chars(number.data(), end, value);
    if (read.ec != std::errc() || read.ptr != end)
        return false;
    *pValue = value;
    return true;
}

} // namespace

std::string IntToString(int value)
{
    return std::to_string(value);
}

std::string UnsignedToString(unsigned int value)
{
    return std::to_string(value);
}

std::string DoubleToString(double value, int decimals)
{
    // Only the derived filter's own defaults or writes can put such a value in a variable.
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    // The shortest fixed-point text that reads back as this value: at most 309 digits
    // before the point (the largest double) or 324 after it (the smallest), and a sign.
    char shortest[400];
    const std::to_chars_result written =
        std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::fixed);
    if (written.ec != std::errc())
        return std::string();
    std::string text(shortest, written.ptr);
    const std::size_t point = text.find('.');
    const std::size_t present = point == std::string::npos ? 0 : text.size() - point - 1;
    const std::size_t wanted = decimals > 0 ? static_cast<std::size_t>(decimals) : 0;
    if (present < wanted) {
        if (point == std::string::npos)
            text += '.';
        text.append(wanted - present, '0');
    }
    return text;
}

std::string BoolToString(bool value)
{
    return value ? "1" : "0";
}

bool StringToInt(const std::string& text, int* pValue)
{
    return ReadWholeNumber(text, pValue);
}

bool StringToUnsigned(const std::string& text, unsigned int* pValue)
{
    // from_chars reads no sign into an unsigned type, so "-1" is refused, not wrapped.
    return ReadWholeNumber(text, pValue);
}

bool StringToDouble(const std::string& text, double* pValue)
{
    // from_chars also reads "inf" and "nan"; those are no values for a setting.
    double value = 0.0;
    if (!ReadWholeNumber(text, &value) || !std::isfinite(value))
        return false;
    *pValue = value;
    return true;
}

bool StringToBool(const std::string& text, bool* pValue)
{
    if (text == "1" || text == "TRUE" || text == "true") {
        *pValue = true;
        return true;
    }
    if (text == "0" || text == "FALSE" || text == "false") {
        *pValue = false;
        return true;
    }
    return false;
}
