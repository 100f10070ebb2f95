// SPDX-License-Identifier: MIT
// The wire parsers' bad-input loop for as long as asked: parser_fuzz [seconds] [seed].
#include <cstdio>
#include <cstdlib>

#include "parser_fuzz.h"

int main(int argc, char *argv[])
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
    const unsigned seed = argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 10)) : 1;
    const FuzzResult result = fuzzWireParsers(seconds, seed);
    std::printf("%lld inputs, %lld named from bad input\n", result.inputs, result.namedBadInput);
    return result.namedBadInput == 0 ? 0 : 1;
}
