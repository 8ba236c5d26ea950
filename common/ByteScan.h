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

// Calls visit(i) for each index i >= pos whose byte is one of `bytes`, in
// order, until visit returns false.
template <class Visit, class... Bytes>
[[gnu::always_inline]] inline void EachMatch(std::string_view s, std::size_t pos, Visit&& visit,
                                             Bytes... bytes) {
    const char* p = s.data();
    const std::size_t n = s.size();
    std::size_t i = pos;
#if defined(__SSE2__)
    if (i < n && n - i >= 16) {
        const __m128i wanted[] = {_mm_set1_epi8(bytes)...};
        // Bit k set when byte k of the 16 at `at` is one of `bytes`.
        auto match16 = [&](std::size_t at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
            __m128i hit = _mm_cmpeq_epi8(v, wanted[0]);
            for (std::size_t k = 1; k < sizeof...(Bytes); ++k) {
                hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, wanted[k]));
            }
            return static_cast<unsigned>(_mm_movemask_epi8(hit));
        };
        auto block = [&](std::size_t at, unsigned mask) {
            for (; mask != 0; mask &= mask - 1) {
                if (!visit(at + static_cast<std::size_t>(__builtin_ctz(mask)))) return false;
            }
            return true;
        };
        for (; i + 16 <= n; i += 16) {
            if (!block(i, match16(i))) return;
        }
        // The rest: the last 16 bytes, without those already seen.
        if (i < n) {
            const std::size_t last = n - 16;
            block(i, match16(last) >> (i - last));
        }
        return;
    }
#endif
    for (; i < n; ++i) {
        if (((p[i] == bytes) || ...) && !visit(i)) return;
    }
}

// Index of the first byte at or after pos that is one of `bytes`, or kNotFound.
template <class... Bytes>
[[gnu::always_inline]] inline std::size_t FindFirst(std::string_view s, std::size_t pos,
                                                    Bytes... bytes) {
    std::size_t found = kNotFound;
    EachMatch(
        s, pos,
        [&](std::size_t i) {
            found = i;
            return false;
        },
        bytes...);
    return found;
}

}  // namespace scan_detail

// Index of the first a or b at or after pos, or kNotFound.
inline std::size_t FindEither(std::string_view s, char a, char b, std::size_t pos = 0) {
    return scan_detail::FindFirst(s, pos, a, b);
}

// Index of the first a, b or c at or after pos, or kNotFound.
inline std::size_t FindAny(std::string_view s, char a, char b, char c, std::size_t pos = 0) {
    return scan_detail::FindFirst(s, pos, a, b, c);
}

// Index of the first c at or after pos, or kNotFound. Inline, for the short
// distances of a packet header.
inline std::size_t FindByte(std::string_view s, char c, std::size_t pos = 0) {
    return scan_detail::FindFirst(s, pos, c);
}

// Calls visit(i) for each index i of byte c, in order, until visit returns
// false.
template <class Visit>
void EachOf(std::string_view s, char c, Visit&& visit) {
    scan_detail::EachMatch(s, 0, visit, c);
}

}  // namespace kcommon
