/*
 * Builds lists of user kernels that put quotients on, or just beside, whole numbers and weights at
 * the edges of what integer arithmetic can hold. Every list is filled through one helper that
 * turns nine weights and a divisor into a filter instance. Seeded families use fixed seeds, so a
 * list stays the same from run to run with the same standard library. Hand-picked kernels add
 * cases that random draws would hardly hit.
 */
#include "tests/support/kernel_families.h"

#include <cmath>
#include <random>

namespace qor::testing {

namespace {

// The weights are in window order, row by row. A braced list shorter than nine is filled up with
// zeros, and a longer one does not compile.
filter::FilterInstance kernel(const double (&weights)[9], double divisor) {
    filter::FilterInstance instance = filter::kDefaultInstance;
    for (int i = 0; i < 9; ++i) instance.coefficients[i] = weights[i];
    instance.divisor = divisor;
    instance.effect = 0;
    return instance;
}

// The weights' sum in window order, as the scalar path adds a flat window.
double sumInOrder(const double (&w)[9]) {
    // Each addition rounds, so another order could end a bit away from this sum and break the
    // exact match with the divisor.
    double s = 0.0;
    for (double v : w) s = s + v;
    return s;
}

}  // namespace

std::vector<filter::FilterInstance> kernelsSummingToTheirDivisor() {
    std::vector<filter::FilterInstance> kernels;
    // In decimals the weights add up to 1.7 here and to 1.0 in the next kernel.
    kernels.push_back(kernel({0.1, -0.37, 1.9, 0.73, -0.61, 0.27, -1.3, 0.05, 0.93}, 1.7));
    kernels.push_back(kernel({0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.2}, 1.0));
    std::mt19937 random(23);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    // The two kernels above count towards the 40. A rejected draw leaves the size as it is, so the
    // same kind of divisor is tried again with new numbers.
    while (kernels.size() < 40) {
        double w[9];
        // The weights lie between -2 and 2. Every third kernel then takes a divisor between -1.9
        // and 0.1, mostly negative, and the others one between 0.5 and 3.5.
        for (double& v : w) v = unit(random) * 2;
        // The last weight makes up the difference; kept only when the sum
        // in window order then gives the divisor exactly.
        const double divisor = kernels.size() % 3 == 0 ? -0.9 - unit(random) : 0.5 + 3 * std::fabs(unit(random));
        double partial = 0.0;
        for (int i = 0; i < 8; ++i) partial = partial + w[i];
        // This subtraction rounds too, so adding the weight back can miss the divisor by a bit;
        // the check below drops such kernels.
        w[8] = divisor - partial;
        if (sumInOrder(w) == divisor) kernels.push_back(kernel(w, divisor));
    }
    return kernels;
}

std::vector<filter::FilterInstance> wholeKernelsOfEveryDivisor() {
    std::vector<filter::FilterInstance> kernels;
    std::mt19937 random(29);
    std::vector<double> divisors;
    for (int d = 1; d <= 255; ++d) divisors.push_back(d);
    for (double d : {-1.0, -2.0, -3.0, -7.0, -9.0, -16.0, -100.0, -255.0, 256.0, 1000.0, 32767.0, 65535.0,
                     65536.0, 1e6, 2.5, 0.75, -1.5, 0.5, 1.0 / 64})
        divisors.push_back(d);
    // A divisor gets one kind of weights, chosen by its place in the list: 1 takes case 0, 2 case
    // 1, 3 case 2, 4 the default, 5 case 0 again.
    for (size_t n = 0; n < divisors.size(); ++n) {
        const double d = divisors[n];
        double w[9];
        switch (n % 4) {
            case 0: {  // adds up to the divisor where that is whole and not too large
                std::uniform_int_distribution<int> small(-3, 3);
                for (double& v : w) v = small(random);
                // The centre takes up the difference: for divisor 9 and weights adding up to 5 it
                // grows by 4. Small whole doubles add without rounding, so the match is exact.
                if (d == std::floor(d) && std::fabs(d) <= 200) w[4] += d - sumInOrder(w);
                break;
            }
            case 1: {  // magnitudes adding up to at most 128
                // Nine magnitudes of at most 14 give at most 126.
                std::uniform_int_distribution<int> part(0, 14);
                for (double& v : w) v = random() % 2 ? part(random) : -part(random);
                break;
            }
            case 2: {  // all of one sign, at the limits
                // Eight weights of 14 and a centre of 16 add up to 128, or to -128 with the signs
                // turned. Divisor 3 (n = 2) gets the positive set, divisor 7 (n = 6) the negative
                // one.
                const double one = n % 8 == 2 ? 14 : -14;
                for (double& v : w) v = one;
                w[4] = n % 8 == 2 ? 16 : -16;
                break;
            }
            default: {  // past what 16-bit lanes hold: large weights
                // One weight of 3000 times a channel value of 255 is already 765,000, far above
                // 32,767.
                std::uniform_int_distribution<int> large(-3000, 3000);
                for (double& v : w) v = large(random);
                break;
            }
        }
        kernels.push_back(kernel(w, d));
    }
    // Single weights at the ends of the byte weights.
    kernels.push_back(kernel({127, 0, 0, 0, 0, 0, 0, 0, 0}, 3));
    // -128 is the lowest signed byte, while the 128 in the next kernel is one past the highest.
    kernels.push_back(kernel({0, 0, 0, 0, -128, 0, 0, 0, 0}, -7));
    kernels.push_back(kernel({0, 0, 0, 0, 128, 0, 0, 0, 0}, 9));
    // The sum is 129, one above 128, and equals the divisor, so a flat window still gives a whole
    // quotient.
    kernels.push_back(kernel({64, 64, 0, 0, 0, 0, 0, 0, 1}, 129));
    return kernels;
}

std::vector<filter::FilterInstance> dyadicKernels() {
    std::vector<filter::FilterInstance> kernels;
    std::mt19937 random(31);
    std::uniform_int_distribution<int> whole(-9, 9);
    const double divisors[] = {1, 2, 3, 0.125, 0.75, -0.5, 1.5, 1536, 5, -9};
    for (int e : {1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20, 24, 30, 40}) {
        for (double d : divisors) {
            double w[9];
            // ldexp only changes the exponent, so the weight is exact: 5 with e = 3 is 0.625.
            // Scaling weights and divisor by 2^e gives whole weights again with the same quotient.
            for (double& v : w) v = std::ldexp(whole(random), -e);
            kernels.push_back(kernel(w, d));
        }
    }
    // In these last four the weights add up exactly to the divisor, so a flat window gives back
    // its own value.
    kernels.push_back(kernel({0.0625, 0.125, 0.0625, 0.125, 0.25, 0.125, 0.0625, 0.125, 0.0625}, 1));
    kernels.push_back(kernel({-0.125, -0.25, -0.125, -0.25, 2.5, -0.25, -0.125, -0.25, -0.125}, 1));
    kernels.push_back(kernel({0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, 4.5));
    kernels.push_back(kernel({0.375, 0, 0, 0, 0.375, 0, 0, 0, 0.375}, 1.125));
    return kernels;
}

std::vector<filter::FilterInstance> nearIntegerKernels() {
    std::vector<filter::FilterInstance> kernels;
    // The last value is divided by 255 so that a channel value of 255 moves the sum by about
    // 2^-30.
    for (double tiny : {0x1p-40, -0x1p-40, 0x1p-41, -0x1p-48, 0x1p-52, 0x1p-30 / 255}) {
        kernels.push_back(kernel({0, 0, 0, 0, 1, tiny, 0, 0, 0}, 1));
        kernels.push_back(kernel({tiny, 0, 0, 0, 3, 0, 0, 0, 0}, 3));
        kernels.push_back(kernel({1, 2, 1, 2, 4, 2, 1, 2, 1 + tiny}, 16));
        // A divisor just above 1 puts the quotient just below the channel value, and one just
        // below 1 puts it just above.
        kernels.push_back(kernel({0, 0, 0, 0, 1, 0, 0, 0, 0}, 1 + tiny));
        // Doubles near 9 are 2^-49 apart, so adding 2^-52 rounds back to 9 and that kernel is the
        // plain average.
        kernels.push_back(kernel({1, 1, 1, 1, 1, 1, 1, 1, 1}, 9 + tiny));
        kernels.push_back(kernel({0.1, -0.37, 1.9, 0.73, -0.61, 0.27, -1.3, 0.05, 0.93}, 1.7 + tiny));
    }
    return kernels;
}

std::vector<filter::FilterInstance> decimalKernels() {
    std::vector<filter::FilterInstance> kernels;
    // Lines of 1.5 -1.3 1.5 (150 and -130 need a high byte) or of 0.41
    // -0.37 0.41 (none), in every combination, over their sum, so flat
    // windows give whole quotients.
    for (int high = 0; high < 8; ++high) {
        double w[9];
        for (int k = 0; k < 9; ++k) {
            // Bit k / 3 of high picks the kind of each line: high = 5 makes the first and third
            // lines large and the middle one small.
            const bool big = (high >> (k / 3) & 1) != 0;
            w[k] = k % 3 == 1 ? (big ? -1.3 : -0.37) : (big ? 1.5 : 0.41);
        }
        // A large line adds 1.7 and a small one 0.45, so high = 5 has a divisor of about 3.85. The
        // second kernel puts the same weights over -2.9, where flat windows need not give whole
        // quotients.
        kernels.push_back(kernel(w, sumInOrder(w)));
        kernels.push_back(kernel(w, -2.9));
    }
    for (double d : {1.0, -2.5, 0.7}) {
        // The two weights cancel, so a flat window gives 0 whatever the divisor.
        kernels.push_back(kernel({3.2512, 0, 0, 0, 0, 0, 0, 0, -3.2512}, d));
        // In units of 1/10000 the positive weights are 32512 + 32512 + 769 = 65793. With 770 in
        // the next kernel the sum is 65794, and 255 times that no longer fits in 24 bits.
        kernels.push_back(kernel({3.2512, 3.2512, 0.0769, -3, -3, 0, 0, 0, 0}, d));  // 255 * 65793 = 2^24 - 1
        kernels.push_back(kernel({3.2512, 3.2512, 0.077, -3, -3, 0, 0, 0, 0}, d));   // one past
        kernels.push_back(kernel({3.2513, 0, 0, 0, 1, 0, 0, 0, -3.2512}, d));         // a weight past
    }
    const double places[9] = {0.1234, -0.5678, 0.9012, 1.1111, -0.2222, 0.3333, 2.0001, -0.0001, 0.5};
    kernels.push_back(kernel(places, sumInOrder(places)));
    kernels.push_back(kernel({0.137, -0.52, 1.31, 0.763, 2.2, -0.91, 0.0417, 0.5, -0.27}, 3.7));
    // The outer weights cancel in pairs and leave the centre, which equals the divisor, so even
    // these tiny weights give whole quotients on flat windows.
    kernels.push_back(kernel({0.000000123, 0.000000456, 0.000000789, 0, 0.000001, 0, -0.000000789, -0.000000456, -0.000000123},
                             0.000001));
    kernels.push_back(kernel({0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3}, 2.7));
    // The weights add up to 1600: flat windows give their own value here and its negative in the
    // next kernel.
    kernels.push_back(kernel({101, 200, 100, 200, 399, 200, 100, 200, 100}, 1600));
    kernels.push_back(kernel({101, 200, 100, 200, 399, 200, 100, 200, 100}, -1600));
    kernels.push_back(kernel({3000, -2000, 1000, 0, 500, 0, -1000, 2000, -3000}, 1234.5));
    return kernels;
}

}  // namespace qor::testing
