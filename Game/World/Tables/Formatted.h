// printf into a string of whatever length it takes: the game's log lines and
// messages.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

inline std::string formatted(char const* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string formatted(char const* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int const length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) {
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    return text;
}
