// The record's text form of a real: six significant digits in the general
// floating form, with a three-digit exponent.
//
// The form is fixed by the scenes already written, not by the C library or
// the locale: rounding is half-up on the value's first seventeen significant
// digits (not on its exact binary value), the point is always ".", and the
// exponent always has three digits. Nothing here allocates.
#pragma once

namespace qor::persist {

// The longest text a finite value gives: "-1.23457e-100".
constexpr int kMaxRealText = 13;

// Writes the text of `value` into out[0..n) with no terminator and returns n,
// 1 <= n <= kMaxRealText.
//
// Finite values: rounded to six significant digits (a seventh digit of 5 or
// more rounds the magnitude up); exponent form ("1.23457e+006", "1e-005")
// when the rounded value's decimal exponent is below -4 or at least 6, plain
// form ("123.457", "0.0001") otherwise; trailing zeros and a bare point
// dropped; "-" before a negative value, -0 included ("-0").
//
// Infinities are written "1e+999" and "-1e+999", which read back as the same
// infinity; a NaN is written "0", since the reader turns no text into a NaN
// and any other text would stop it and lose the fields after it.
[[nodiscard]] int formatReal(double value, char (&out)[kMaxRealText]) noexcept;

}  // namespace qor::persist
