// User kernels by family, for the differential tests: each family is what
// some fast path is planned from, or where one would go wrong first.
#pragma once

#include <vector>

#include "filter/filter_instance.h"

namespace qor::testing {

// Fractional weights whose double sum, in window order, is exactly the
// divisor: on flat areas every quotient is a whole number, or a rounding
// away from one.
std::vector<filter::FilterInstance> kernelsSummingToTheirDivisor();

// Whole weights over every divisor 1 to 255, some negative divisors, and a
// few divisors that are not whole (2.5, 0.75, -1.5): weights adding up to
// the divisor, seeded weights of every size up to the largest sums the
// integer lanes take, and a few past them.
std::vector<filter::FilterInstance> wholeKernelsOfEveryDivisor();

// Weights that are multiples of one power of two, 2^-1 to 2^-40, over whole
// and dyadic divisors: whole kernels in disguise, as long as the products
// stay exact.
std::vector<filter::FilterInstance> dyadicKernels();

// Kernels that put some quotient within 2^-40 of a whole number, above and
// below it: a tiny weight beside a whole one, divisors a hair away from
// the sum of the weights.
std::vector<filter::FilterInstance> nearIntegerKernels();

// Decimal weights, as users type them, which the float lanes may sum in
// integers: a weight past a signed byte in every set of window lines, the
// largest weights and sums those sums take and one past them, weights of
// one to nine decimal places, whole weights past the integer lanes' limits,
// over divisors of every kind.
std::vector<filter::FilterInstance> decimalKernels();

}  // namespace qor::testing
