#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

// How the renderer reads numbers from its command line and writes them into its messages.
namespace render
{
inline juce::String fmt (double v, int decimals) { return juce::String (v, decimals); }

inline juce::String dbText (double db) { return db <= -199.0 ? juce::String ("-inf") : fmt (db, 1); }

// A whole text as one finite number, as strtod reads it.
inline bool parseNumber (const juce::String& text, double& out)
{
    const auto s = text.trim();
    if (s.isEmpty())
        return false;
    const auto utf8 = s.toStdString();
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod (utf8.c_str(), &end);
    if (end == utf8.c_str() || *end != '\0' || errno == ERANGE || ! std::isfinite (v))
        return false;
    out = v;
    return true;
}

inline bool isIndex (const juce::String& s) { return s.isNotEmpty() && s.containsOnly ("0123456789"); }
} // namespace render
