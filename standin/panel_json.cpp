// Every value is checked against its control before any is written, so a
// request that fails half way leaves the panel as the module filled it.
#include "standin/panel_json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace qor::standin {

namespace {

using nlohmann::json;

// These words are part of the JSON that `describePanel` produces, so a reader of that JSON depends
// on their spelling.
const char* kindName(int32_t kind) {
    switch (kind) {
        case kControlInteger: return "integer";
        case kControlFloat: return "float";
        case kControlVector: return "vector";
        default: return "other";
    }
}

std::string controlName(const StandinPanel& panel, size_t i) {
    return "control " + std::to_string(i + 1) + " (\"" + panel.control(i).label + "\")";
}

// A real sent back: realText's form, or a JSON number.
std::optional<double> realOf(const json& v) {
    if (v.is_string()) return parseReal(v.get<std::string>());
    if (v.is_number()) return v.get<double>();
    return std::nullopt;
}

}  // namespace

// Without a precision argument, to_chars picks the shortest text that round-trips, so 0.1 gives
// "0.1". The longest double takes far less than 64 characters, so the result's error code is not
// consulted.
std::string realText(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Narrows the range to the text without outer blanks and requires the number to fill it: " +1.5 "
// is read as 1.5, while "1.5x" leaves a character over and gives nullopt.
std::optional<double> parseReal(const std::string& text) {
    const char* first = text.data();
    const char* last = first + text.size();
    while (first < last && (*first == ' ' || *first == '\t')) ++first;
    while (last > first && (last[-1] == ' ' || last[-1] == '\t')) --last;
    // from_chars takes a "-" but not a "+"; "+-1" is still no number.
    if (first < last && *first == '+') {
        ++first;
        // Without this test "+-1" would pass as -1, because the plus is already skipped.
        if (first < last && (*first == '+' || *first == '-')) return std::nullopt;
    }
    double value = 0.0;
    const auto [end, ec] = std::from_chars(first, last, value);
    // A magnitude too large or too small for a double reads as what the
    // module's own reader makes of it: an infinity or zero.
    if (ec == std::errc::result_out_of_range && end == last) {
        // from_chars leaves `value` untouched when out of range, so strtod supplies the result.
        // The sign is put back by hand: "-1e999" becomes -inf and "-1e-999" becomes -0.
        const bool negative = *first == '-';
        // strtod needs a terminated string, and the trimmed range may be followed by blanks.
        std::string digits(first, last);
        const double guess = std::strtod(digits.c_str(), nullptr);
        return negative ? -std::abs(guess) : std::abs(guess);
    }
    if (ec != std::errc() || end != last || first == last) return std::nullopt;
    return value;
}

json describePanel(const StandinPanel& panel) {
    json controls = json::array();
    for (size_t i = 0; i < panel.controlCount(); ++i) {
        const ControlState& c = panel.control(i);
        json control = {{"class", c.className}, {"label", c.label}, {"kind", kindName(c.value.kind)}};
        // The kind decides which member of the value is read. Any other kind gets no "value" key,
        // so its entry shows only class, label and kind.
        switch (c.value.kind) {
            case kControlInteger:
                control["items"] = c.items;
                control["value"] = c.value.integer;
                break;
            case kControlVector:
                control["value"] = {realText(c.value.number[0]), realText(c.value.number[1]),
                                    realText(c.value.number[2])};
                break;
            case kControlFloat: control["value"] = realText(c.value.number[0]); break;
            default: break;
        }
        controls.push_back(std::move(control));
    }
    return {{"title", panel.title()}, {"controls", std::move(controls)}};
}

// Works in two passes over the same indexes: the first fills `checked`, the second copies it into
// the panel. Each early return lies in the first pass, before any control has changed.
std::string applyPanelValues(StandinPanel& panel, const json& values) {
    if (!values.is_array()) return "the values are not a list";
    if (values.size() != panel.controlCount())
        return std::to_string(values.size()) + " values for " + std::to_string(panel.controlCount()) + " controls";
    // Checked and converted first, written after.
    std::vector<std::optional<ControlValue>> checked(panel.controlCount());
    for (size_t i = 0; i < panel.controlCount(); ++i) {
        const json& v = values[i];
        // The slot in `checked` stays empty, and the second pass skips it.
        if (v.is_null()) continue;
        // Starts from the current value, so the kind and the members this control does not use
        // carry over unchanged.
        ControlValue value = panel.control(i).value;
        switch (value.kind) {
            case kControlInteger: {
                // A JSON 3.0 is stored as a floating-point number and is refused, though its value
                // is whole.
                if (!v.is_number_integer()) return controlName(panel, i) + " takes a whole number";
                const auto n = v.get<int64_t>();
                // Compared while still 64 bits wide: 2147483648 is refused here, where the cast
                // below would change it.
                if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
                    return controlName(panel, i) + " takes a 32-bit whole number";
                value.integer = int32_t(n);
                break;
            }
            case kControlVector: {
                if (!v.is_array() || v.size() != 3) return controlName(panel, i) + " takes three numbers";
                for (size_t k = 0; k < 3; ++k) {
                    const std::optional<double> r = realOf(v[k]);
                    if (!r) return controlName(panel, i) + ": " + v[k].dump() + " is not a number";
                    value.number[k] = *r;
                }
                break;
            }
            case kControlFloat: {
                const std::optional<double> r = realOf(v);
                if (!r) return controlName(panel, i) + ": " + v.dump() + " is not a number";
                value.number[0] = *r;
                break;
            }
            // Reached only by a non-null entry, so a list for a panel with such a control must
            // hold null in its place.
            default: return controlName(panel, i) + " cannot be edited";
        }
        checked[i] = value;
    }
    for (size_t i = 0; i < panel.controlCount(); ++i)
        if (checked[i]) panel.control(i).value = *checked[i];
    return "";
}

// Answers zero when the values are refused, whatever `answer_` holds.
int32_t JsonPanelUser::open(StandinPanel& panel) {
    opened_ = true;
    // Taken before the values go in, so `shown` keeps what the module itself put there.
    shown_ = describePanel(panel);
    if (values_) {
        error_ = applyPanelValues(panel, *values_);
        if (!error_.empty()) return 0;
    }
    return answer_;
}

}  // namespace qor::standin
