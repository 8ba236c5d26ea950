/*
 * Checks the byte searches of ByteScan against std::string_view's find and find_first_of on random
 * strings, and EachOf against a loop of find calls. Each search must give the same index, npos
 * included, for every length and start. A failing check prints the length and start, so the case
 * can be found again.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ByteScan.h"

namespace {

using kcommon::EachOf;
using kcommon::FindByte;
using kcommon::FindEither;
using kcommon::FindNulOrLineBreak;

// Every length around the 16-byte blocks, every start, bytes from a small
// alphabet so that matches are dense, sparse and absent.
TEST(ByteScan, AgreesWithStringView) {
    // A fixed seed keeps every run on the same strings.
    std::mt19937 rng(7);
    // The NUL is appended because a NUL inside the literal would end the string that the
    // constructor reads.
    const std::string alphabet = std::string("ab,>:\r\n\x80\xff\t\x0e\x01\x0c") + '\0';
    for (std::size_t len = 0; len <= 70; ++len) {
        for (int round = 0; round < 20; ++round) {
            std::string s(len, 'x');
            // Odd rounds draw only from a, b and the comma, so every searched byte except the
            // comma is absent.
            const std::size_t kinds = round % 2 == 0 ? alphabet.size() : 3;
            for (char& c : s) {
                c = rng() % 4 == 0 ? alphabet[rng() % kinds] : static_cast<char>('c' + rng() % 20);
            }
            const std::string_view v(s);
            // Starts run one past the end, where every search must give npos.
            for (std::size_t pos = 0; pos <= len + 1; ++pos) {
                EXPECT_EQ(FindEither(v, ',', '>', pos), v.find_first_of(",>", pos))
                    << len << " " << pos;
                EXPECT_EQ(FindEither(v, '\x80', '\0', pos),
                          v.find_first_of(std::string_view("\x80\0", 2), pos))
                    << len << " " << pos;
                EXPECT_EQ(FindNulOrLineBreak(v, pos),
                          v.find_first_of(std::string_view("\r\n\0", 3), pos))
                    << len << " " << pos;
                EXPECT_EQ(FindByte(v, '>', pos), v.find('>', pos)) << len << " " << pos;
            }
            std::vector<std::size_t> want, got;
            for (std::size_t i = v.find(':'); i != std::string_view::npos; i = v.find(':', i + 1)) {
                want.push_back(i);
            }
            // Returning true asks EachOf for the next match.
            EachOf(v, ':', [&](std::size_t i) {
                got.push_back(i);
                return true;
            });
            EXPECT_EQ(got, want) << len;
        }
    }
}

TEST(ByteScan, EachOfStopsWhenAsked) {
    const std::string s = "a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t";
    std::vector<std::size_t> got;
    EachOf(s, ',', [&](std::size_t i) {
        got.push_back(i);
        // Returns false after the third match, so EachOf reports only the commas at 1, 3 and 5.
        return got.size() < 3;
    });
    EXPECT_EQ(got, (std::vector<std::size_t>{1, 3, 5}));
}

}  // namespace
