// A mixed corpus of packet lines for the parser benchmark and the fuzzer seeds.
#pragma once

#include <string>
#include <vector>

namespace parser_bench {

// At least `count` distinct lines of every kind the parser meets, made from a
// fixed seed so every run sees the same corpus.
std::vector<std::string> MakeCorpus(std::size_t count);

}  // namespace parser_bench
