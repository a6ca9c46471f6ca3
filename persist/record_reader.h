// The reader of the settings record's text: reals, integers and one-character
// skips over exactly the bytes [first, last), never one byte outside.
//
// The reader is running or stopped. A step that finds nothing it can use
// stops it, and once stopped every later step does nothing, so no field after
// the point where reading broke off is touched. Each value is stored into its
// field the moment it has been read. Whitespace is the space and the
// characters 9 to 13; a zero byte is an ordinary character, neither
// whitespace nor part of a number. The forms accepted are the record's own:
// no "inf", "nan", hex floats or locale forms, and no dependence on a
// terminating zero byte (a full record holds none).
#pragma once

#include <cstdint>

namespace qor::persist {

class RecordReader {
public:
    // Reads [first, last); first <= last.
    RecordReader(const char* first, const char* last) noexcept : position_(first), last_(last) {}

    // Skips whitespace, then takes the longest text that fits a real: a sign
    // first, digits, one "." before any exponent, one exponent marker "e" or
    // "E" (it may come first) with an optional sign that digits must follow,
    // else the marker is left unread. `field` becomes the nearest double
    // (+-infinity when too large, 0 when too small), or 0 when the text holds
    // no digit before the marker ("-", ".", "e5"), which also stops the
    // reader. Leaves `field` unchanged and stops when the bytes run out or the
    // next character cannot start a real. Returns whether `field` was stored.
    [[nodiscard]] bool readReal(double& field) noexcept;

    // Skips whitespace, then takes an optional sign and the digits of the
    // base: 16 after a "0x" or "0X" prefix, 8 when the first digit is "0",
    // else 10. `field` becomes the value, saturated at the 32-bit limits, or 0
    // when no digit follows (which also stops the reader). Leaves `field`
    // unchanged and stops when the bytes run out. Returns whether `field` was
    // stored.
    [[nodiscard]] bool readInteger(int32_t& field) noexcept;

    // Discards the next character, whatever it is; stops when none is left.
    void skipOne() noexcept;

    [[nodiscard]] bool running() const noexcept { return running_; }
    // The first byte not yet consumed; where reading stopped, once stopped.
    [[nodiscard]] const char* position() const noexcept { return position_; }

private:
    // Skips whitespace; false (and stopped) when the bytes ran out.
    [[nodiscard]] bool skipWhitespace() noexcept;

    const char* position_;
    const char* last_;
    bool running_ = true;
};

}  // namespace qor::persist
