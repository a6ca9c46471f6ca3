// The stand-in's panel services seen as JSON: a panel as the module built it
// (title, controls in the order added, labels, popup items, values) and the
// values a user sends back, for a user who is not on this process's
// terminal, such as a web page.
//
// A panel is described as
//   {"title": "...", "controls": [CONTROL, ...]}
// and each control as
//   {"class": "PopupControl", "label": "...", "kind": "integer",
//    "items": ["...", ...], "value": 3}
//   {"class": "FVecControl", "label": "...", "kind": "vector",
//    "value": ["1", "-0.5", "2"]}
//   {"class": "FloatControl", "label": "...", "kind": "float", "value": "9"}
//   {"class": "...", "label": "...", "kind": "other"}   (no value)
// Reals travel as text, in the shortest form that reads back as the same
// double ("-0", "inf", "-inf" and "nan" included), because JSON numbers have
// no room for a negative zero, an infinity or a NaN, and the module is
// handed all of them unchanged. Integers travel as JSON numbers.
//
// Values sent back are an array with one entry per control, in order, of
// the same form as "value" (null for an "other" control, or to leave a
// control as it is); a real may also be a JSON number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "standin/panel_service.h"

namespace qor::standin {

// The panel as described at the top of this file.
nlohmann::json describePanel(const StandinPanel& panel);

// The shortest text that reads back as `value`: "-0", "inf", "-inf", "nan"
// for those values.
std::string realText(double value);
// Reads a real as realText writes it, and also with a leading "+", spaces
// around it, and any form std::from_chars takes ("1e3", "0.5", "infinity").
// Returns nullopt for anything else, the empty text included.
std::optional<double> parseReal(const std::string& text);

// Puts `values` (as described at the top of this file) into the panel's
// controls. Every entry is checked first: nothing is changed unless all
// fit. Returns an empty text on success, else why not, naming the control by
// its number (from 1) and label.
std::string applyPanelValues(StandinPanel& panel, const nlohmann::json& values);

// A user that, when the module opens its panel, describes the panel as the
// module filled it, puts the given values into it, and answers as told.
// Values that do not fit the panel are not applied and the panel is
// dropped, whatever the answer was to be: error() says why.
class JsonPanelUser : public PanelUser {
public:
    // `values` null: no edits. `answer` nonzero accepts, zero drops.
    JsonPanelUser(const nlohmann::json* values, int32_t answer) : values_(values), answer_(answer) {}

    int32_t open(StandinPanel& panel) override;

    bool opened() const { return opened_; }
    // The panel as the module filled it, before any value was put in.
    const nlohmann::json& shown() const { return shown_; }
    // Why the values were refused; empty when they were applied.
    const std::string& error() const { return error_; }

private:
    const nlohmann::json* values_;
    int32_t answer_;
    bool opened_ = false;
    nlohmann::json shown_;
    std::string error_;
};

}  // namespace qor::standin
