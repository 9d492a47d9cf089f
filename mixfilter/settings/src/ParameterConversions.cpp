#include "ParameterConversions.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <locale>
#include <sstream>

namespace {

std::istringstream ClassicInput(const std::string& text)
{
    std::istringstream input(text);
    input.imbue(std::locale::classic());
    return input;
}

std::size_t SkipSpace(const std::string& text)
{
    std::size_t position = 0;
    while (position < text.size() && std::isspace(static_cast<unsigned char>(text[position])))
        ++position;
    return position;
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
    std::ostringstream output;
    output.imbue(std::locale::classic());
    output << std::fixed << std::setprecision(decimals < 0 ? 0 : decimals) << value;
    return output.str();
}

std::string BoolToString(bool value)
{
    return value ? "1" : "0";
}

int StringToInt(const std::string& text)
{
    std::size_t position = SkipSpace(text);
    bool negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-'))
        negative = text[position++] == '-';
    // The magnitude stops at the limit of its sign: a longer number saturates, and the
    // smallest value, whose magnitude exceeds the largest, still fits.
    long long magnitude = 0;
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    for (; position < text.size() && std::isdigit(static_cast<unsigned char>(text[position]));
         ++position) {
        magnitude = magnitude * 10 + (text[position] - '0');
        if (magnitude > limit)
            magnitude = limit;
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

unsigned int StringToUnsigned(const std::string& text)
{
    // Stream input would wrap a negative number around; a settings value of -1 meaning
    // 4294967295 would only surprise, so a minus sign reads no number at all.
    std::size_t position = SkipSpace(text);
    if (position < text.size() && text[position] == '-')
        return 0;
    std::istringstream input = ClassicInput(text);
    unsigned int value = 0;
    if (!(input >> value))
        return 0;
    return value;
}

double StringToDouble(const std::string& text)
{
    std::istringstream input = ClassicInput(text);
    double value = 0.0;
    if (!(input >> value) || !std::isfinite(value))
        return 0.0;
    return value;
}

bool StringToBool(const std::string& text)
{
    return !(text == "0" || text == "FALSE" || text == "false");
}
