// Byte searches for the parser's hot paths: sixteen bytes a step where SSE2
// is there, one at a time elsewhere. They never read outside the view.
#pragma once

#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace talvero {

inline constexpr std::size_t kNotFound = std::string_view::npos;

// Index of the first a or b at or after pos, or kNotFound.
inline std::size_t FindEither(std::string_view s, char a, char b, std::size_t pos = 0) {
    const char* p = s.data();
    const std::size_t n = s.size();
    std::size_t i = pos;
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const int mask =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)));
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
#endif
    for (; i < n; ++i) {
        if (p[i] == a || p[i] == b) return i;
    }
    return kNotFound;
}

// Index of the first character other than c at or after pos, or kNotFound.
inline std::size_t SkipAll(std::string_view s, char c, std::size_t pos = 0) {
    for (std::size_t i = pos; i < s.size(); ++i) {
        if (s[i] != c) return i;
    }
    return kNotFound;
}

}  // namespace talvero
