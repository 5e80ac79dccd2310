/*
 * Expands a seed into the table that next_sample() reads and overwrites.
 */
#include "cave/random.h"

#include <cstdlib>

namespace corvane::cave {

SubtractiveRandom::SubtractiveRandom(int32_t seed) {
    const int32_t a = seed == INT32_MIN ? INT32_MAX : std::abs(seed);
    int32_t mj = SEED_CONSTANT - a;
    if (mj < 0) mj += MODULUS;
    table_[55] = mj;
    int32_t mk = 1;
    for (unsigned i = 1; i < 55; ++i) {
        // 21 and 55 are coprime, so this fills slots 1..54 once each.
        const unsigned ii = (21 * i) % 55;
        table_[ii] = mk;
        mk = mj - mk;
        if (mk < 0) mk += MODULUS;
        mj = table_[ii];
    }
    for (int pass = 0; pass < 4; ++pass) {
        for (unsigned i = 1; i < 56; ++i) {
            // From i = 25 on, this subtracts entries already updated in this pass.
            int32_t v = table_[i] - table_[1 + (i + 30) % 55];
            if (v < 0) v += MODULUS;
            table_[i] = v;
        }
    }
    // The first draw pre-increments these to 1 and 22.
    inext_ = 0;
    inextp_ = 21;
}

}  // namespace corvane::cave
