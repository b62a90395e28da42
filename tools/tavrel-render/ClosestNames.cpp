/*
 * Suggests known names for a mistyped one. editDistance counts case-insensitive edits, including
 * swaps of neighbouring characters. closestNames keeps the candidates within a limit that grows
 * with the typed length and orders them by distance. didYouMean turns the survivors into the tail
 * of an error message.
 */
#include "ClosestNames.h"

#include <algorithm>
#include <vector>

namespace render
{
int editDistance (const juce::String& a, const juce::String& b)
{
    // Both texts are lowercased first, so "F_CUT" and "f_cut" are zero edits apart.
    const auto s = a.toLowerCase(), t = b.toLowerCase();
    const int n = s.length(), m = t.length();
    // Three rows are enough: a swap looks back two characters.
    std::vector<int> before ((size_t) m + 1), previous ((size_t) m + 1), current ((size_t) m + 1);
    // Row 0: turning an empty prefix of s into the first j characters of t takes j insertions.
    for (int j = 0; j <= m; ++j)
        previous[(size_t) j] = j;
    for (int i = 1; i <= n; ++i)
    {
        current[0] = i;
        for (int j = 1; j <= m; ++j)
        {
            const int cost = s[i - 1] == t[j - 1] ? 0 : 1;
            int d = std::min ({ previous[(size_t) j] + 1, current[(size_t) j - 1] + 1, previous[(size_t) j - 1] + cost });
            // A swap of neighbours counts as one edit, so "flt" against "ftl" is 1 here, where
            // substitutions alone would give 2.
            if (i > 1 && j > 1 && s[i - 1] == t[j - 2] && s[i - 2] == t[j - 1])
                d = std::min (d, before[(size_t) j - 2] + 1);
            current[(size_t) j] = d;
        }
        // After both swaps, previous holds row i and before holds row i-1; current is stale, but
        // the next pass sets its slot 0 and rewrites every other slot.
        std::swap (before, previous);
        std::swap (previous, current);
    }
    // With an empty first text the loop never runs, and the result is m, the other text's length.
    return previous[(size_t) m];
}

juce::StringArray closestNames (const juce::String& typed, const juce::StringArray& candidates, int count)
{
    // Anything much longer than a name is not a typo of one (and would only cost time).
    if (typed.isEmpty() || typed.length() > 64)
        return {};
    // "cutof" (5 characters) gives 5/3 = 1, which is raised to 2; any typed name of nine
    // characters or more gives 3.
    const int limit = juce::jlimit (2, 3, typed.length() / 3);

    std::vector<std::pair<int, int>> near; // distance, candidate index
    for (int i = 0; i < candidates.size(); ++i)
        if (const int d = editDistance (typed, candidates[i]); d <= limit)
            near.emplace_back (d, i);
    // stable_sort keeps candidates at equal distance in the order they were given.
    std::stable_sort (near.begin(), near.end(), [] (const auto& x, const auto& y) { return x.first < y.first; });

    juce::StringArray best;
    for (size_t k = 0; k < near.size() && best.size() < count; ++k)
        best.add (candidates[near[k].second]);
    return best;
}

juce::String didYouMean (const juce::String& typed, const juce::StringArray& candidates)
{
    const auto best = closestNames (typed, candidates);
    if (best.isEmpty())
        return {};
    // Two names give "a or b", and three give "a, b or c".
    juce::String list = best[0];
    for (int i = 1; i < best.size(); ++i)
        list << (i == best.size() - 1 ? " or " : ", ") << best[i];
    return "; did you mean " + list + "?";
}
} // namespace render
