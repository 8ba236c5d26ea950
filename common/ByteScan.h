// Byte searches for the decoders' hot paths: sixteen bytes a step where SSE2
// is there, one at a time elsewhere. They never read outside the view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kcommon {

inline constexpr std::size_t kNotFound = std::string_view::npos;

namespace scan_detail {

#if defined(__SSE2__)
// Bit k set when byte k of the 16 at p is a or b.
[[gnu::always_inline]] inline unsigned Match16(const char* p, __m128i a, __m128i b) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b))));
}
#endif

// Calls visit(i) for each index i >= pos whose byte is a or b, in order,
// until visit returns false.
template <class Visit>
[[gnu::always_inline]] inline void EachMatch(std::string_view s, char a, char b, std::size_t pos, Visit&& visit) {
    const char* p = s.data();
    const std::size_t n = s.size();
    std::size_t i = pos;
#if defined(__SSE2__)
    if (i < n && n - i >= 16) {
        const __m128i va = _mm_set1_epi8(a);
        const __m128i vb = _mm_set1_epi8(b);
        auto block = [&](std::size_t at, unsigned mask) {
            for (; mask != 0; mask &= mask - 1) {
                if (!visit(at + static_cast<std::size_t>(__builtin_ctz(mask)))) return false;
            }
            return true;
        };
        for (; i + 16 <= n; i += 16) {
            if (!block(i, Match16(p + i, va, vb))) return;
        }
        // The rest: the last 16 bytes, without those already seen.
        if (i < n) {
            const std::size_t last = n - 16;
            block(i, Match16(p + last, va, vb) >> (i - last));
        }
        return;
    }
#endif
    for (; i < n; ++i) {
        if ((p[i] == a || p[i] == b) && !visit(i)) return;
    }
}

}  // namespace scan_detail

// Index of the first a or b at or after pos, or kNotFound.
inline std::size_t FindEither(std::string_view s, char a, char b, std::size_t pos = 0) {
    std::size_t found = kNotFound;
    scan_detail::EachMatch(s, a, b, pos, [&](std::size_t i) {
        found = i;
        return false;
    });
    return found;
}

// Index of the first c at or after pos, or kNotFound. Inline, for the short
// distances of a packet header.
inline std::size_t FindByte(std::string_view s, char c, std::size_t pos = 0) {
    return FindEither(s, c, c, pos);
}

// Index of the first NUL, CR or LF at or after pos, or kNotFound. Bytes 0 to
// 13 are caught 32 at a step and told apart one by one: text holds few other
// control characters.
[[gnu::always_inline]] inline std::size_t FindNulOrLineBreak(std::string_view s,
                                                             std::size_t pos = 0) {
    auto isEnd = [](char c) { return c == '\0' || c == '\r' || c == '\n'; };
    const char* p = s.data();
    const std::size_t n = s.size();
    std::size_t i = pos;
#if defined(__SSE2__)
    if (i < n && n - i >= 16) {
        const __m128i limit = _mm_set1_epi8('\r');
        auto controls = [&](std::size_t at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
            return _mm_cmpeq_epi8(_mm_max_epu8(v, limit), limit);
        };
        auto bits = [](__m128i m) { return static_cast<std::uint32_t>(_mm_movemask_epi8(m)); };
        for (;; i += 32) {
            std::uint32_t mask;
            if (n - i >= 32) {
                const __m128i a = controls(i), b = controls(i + 16);
                if (bits(_mm_or_si128(a, b)) == 0) continue;
                mask = bits(a) | bits(b) << 16;
            } else {
                if (i == n) return kNotFound;
                // The last 16 to 31 bytes; bytes before i seen again hold no end.
                if (n - i < 16) i = n - 16;
                mask = bits(controls(i)) | bits(controls(n - 16)) << (n - 16 - i);
            }
            for (; mask != 0; mask &= mask - 1) {
                const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
                if (isEnd(p[at])) return at;
            }
            if (n - i <= 32) return kNotFound;
        }
    }
#endif
    for (; i < n; ++i) {
        if (isEnd(p[i])) return i;
    }
    return kNotFound;
}

// Calls visit(i) for each index i of byte c, in order, until visit returns
// false.
template <class Visit>
void EachOf(std::string_view s, char c, Visit&& visit) {
    scan_detail::EachMatch(s, c, c, 0, visit);
}

}  // namespace kcommon
