// Feeds the bench corpus, mutations of it and random lines to two parsers
// and reports every line on which their events differ.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "corpus.h"

std::vector<std::string> RunReference(std::string_view line);
std::vector<std::string> RunCurrent(std::string_view line);

namespace {

// Check updates both counters and main prints them at the end; differ keeps counting after the
// printing stops.
std::size_t differ = 0, total = 0;

void Check(const std::string& line) {
    ++total;
    const auto a = RunReference(line), b = RunCurrent(line);
    // Equal results return before differ is incremented; only the first ten differing lines are
    // printed, and later ones are still counted.
    if (a == b || ++differ > 10) return;
    std::string shown;  // NUL as \0
    // Writes NUL bytes as \0, because printf's %s would stop at the first NUL and hide the rest of
    // the line.
    for (const char c : line) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    std::printf("line: %s\n", shown.c_str());
    for (const auto& e : a) std::printf("  reference %s\n", e.c_str());
    for (const auto& e : b) std::printf("  current   %s\n", e.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // argv[1] sets how many mutation rounds run (20 by default); std::stoi throws on text that is
    // not a number.
    const int rounds = argc > 1 ? std::stoi(argv[1]) : 20;
    const auto corpus = parser_bench::MakeCorpus(20000);
    for (const auto& line : corpus) Check(line);

    // argv[2] sets the seed (1 by default), so a given seed replays the same mutations.
    std::mt19937 rng(argc > 2 ? std::stoul(argv[2]) : 1);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const std::string special = std::string("><:,}!=/@$_`'\x1c\x1d;)\r\n^{ #-.0123456789NSEWzhPHGA") + '\0';
    auto byte = [&] {
        // pick(0, 2) is nonzero two times in three, so most bytes come from special and the rest
        // are any of the 256 byte values.
        return pick(0, 2) ? special[pick(0, static_cast<int>(special.size()) - 1)]
                          : static_cast<char>(pick(0, 255));
    };
    for (int r = 0; r < rounds; ++r) {
        for (const auto& base : corpus) {
            std::string l = base;
            for (int e = pick(1, 4); e > 0; --e) {
                // at is a valid index for a non-empty line; for an empty one it is 0, which insert
                // and resize accept and which the replace and erase cases skip.
                const std::size_t at = l.empty() ? 0 : pick(0, static_cast<int>(l.size()) - 1);
                switch (pick(0, 5)) {
                    case 0: if (!l.empty()) l[at] = byte(); break;
                    case 1: l.insert(l.begin() + at, byte()); break;
                    case 2: if (!l.empty()) l.erase(at, 1); break;
                    case 3: l.resize(at); break;
                    // corpus holds exactly 20000 lines, so indices 0 to 19999 are all valid.
                    case 4: l = l.substr(0, at) + "}" + corpus[pick(0, 19999)]; break;
                    default:
                        // Only when pick(0, 5) returns 5: one time in 21 it appends a run of 300
                        // to 500 copies of one byte.
                        if (pick(0, 20) == 0) l += std::string(pick(300, 500), byte());
                }
            }
            Check(l);
        }
        for (int k = 0; k < 2000; ++k) {
            std::string l(pick(0, 420), ' ');
            for (char& c : l) c = byte();
            Check(l);
        }
    }
    std::printf("%zu lines, %zu differ\n", total, differ);
    // The exit status is 1 when any line differed, so scripts can check the result.
    return differ == 0 ? 0 : 1;
}
