#pragma once

#include <cstddef>

// Checks bytes in JUCE's binary value-tree format before juce::ValueTree::readFromData sees them.
//
// The framework's reader trusts every count in the stream: a damaged or hostile project file can
// make it reserve gigabytes for children or binary properties, loop billions of times over a
// property or array count, or recurse until the stack overflows. This walker mirrors the reader
// byte for byte and accepts only streams the framework's writer could have produced: every
// string zero-terminated, valid UTF-8 and non-empty where the reader requires it, every count
// non-negative and backed by enough remaining bytes, every value's size matching its type, and
// nesting (children and arrays together) no deeper than maxDepth, and at most maxElements nodes
// and values in all (a saved state holds a few hundred). The reader's time grows with the square
// of that number when every property or node has a name of its own (each is looked up in a list
// and a pool that grow with every new name: 120000 children took 90 s), so the bound is kept low.
// Trailing bytes after the root are allowed, as the reader ignores them.
namespace statecheck
{
constexpr int defaultMaxDepth = 32;
constexpr size_t maxElements = 1 << 13;

bool isWellFormedValueTree (const void* data, size_t numBytes, int maxDepth = defaultMaxDepth) noexcept;
} // namespace statecheck
