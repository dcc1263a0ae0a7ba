#include "presentation/text.h"

#include <cstdint>
#include <cstdio>

std::string formatTime(int ms)
{
    // Only an edited record file holds a negative duration; show it signed
    // rather than as nonsense digits.
    const int64_t whole = ms;
    const int64_t magnitude = whole < 0 ? -whole : whole;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s%lld:%02lld.%02lld", whole < 0 ? "-" : "",
                  static_cast<long long>(magnitude / 60000), static_cast<long long>((magnitude / 1000) % 60),
                  static_cast<long long>((magnitude % 1000) / 10));
    return buffer;
}

std::string rightJustify(const std::string& text, int n)
{
    const size_t width = n > 0 ? static_cast<size_t>(n) : 0;
    if (text.size() >= width) return text.substr(text.size() - width);
    return std::string(width - text.size(), ' ') + text;
}
