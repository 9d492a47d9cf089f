/*
 * Cuts each line at its first '=', so "a=b=c" maps a to "b=c"; a repeated key keeps its last
 * value.
 */
#include "KeyValues.h"

#include <sstream>

std::map<std::string, std::string> KeyValues(const std::string& text)
{
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}
