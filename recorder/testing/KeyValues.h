#pragma once
// The "key=value" lines that ffprobe prints with its default writer, as a map.

#include <map>
#include <string>

std::map<std::string, std::string> KeyValues(const std::string& text);
