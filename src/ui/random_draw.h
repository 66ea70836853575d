// Unbiased bounded draws from a source of uniform random words.
#pragma once

#include <cassert>
#include <concepts>
#include <limits>

namespace qandor::ui {

// A number uniform in 0 .. bound-1 from `next`, which yields uniform words of type Word.
// Taking a word modulo the bound alone would favour the low results whenever the bound does not
// divide 2^bits, and multiply-and-shift schemes have the same bias spread differently. The lowest
// (2^bits mod bound) words are therefore drawn again: what remains is a whole number of rounds
// through 0 .. bound-1.
template <std::unsigned_integral Word, std::invocable Next>
Word uniformBelow(Next&& next, Word bound)
{
    assert(bound > 0);
    constexpr Word kMax = std::numeric_limits<Word>::max();
    const Word rejectBelow = static_cast<Word>(static_cast<Word>(kMax - bound + 1U) % bound);
    for (;;) {
        const Word word = static_cast<Word>(next());
        if (word >= rejectBelow) {
            return static_cast<Word>(word % bound);
        }
    }
}

} // namespace qandor::ui
