// The panel is shown and answered on the terminal; the values live in the
// stand-in's control states, which the module reads back on acceptance.
#include "tools/qor-filter/terminal_panel.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <sstream>
#include <vector>

#include "standin/global_services.h"
#include "standin/message_service.h"
#include "tools/qor-filter/option_values.h"
#include "tools/qor-filter/tool_error.h"

namespace qor::tool {

namespace {

// Lets a user edit the module's options panel by typing lines. editInPanel offers the module a
// message host and a panel host tied to the TerminalPanelUser, then activates the interface server
// on the session's settings. open() prints the panel and reads answers until ok, cancel or the end
// of input; applyPanelAnswer takes each line apart, writes valid values straight into the control
// states and tells the loop what to do next. The user object remembers whether the panel was
// opened and accepted, and editInPanel reads that after activation.
const char kAnswers[] =
    "answers: N VALUE... sets control N (a popup: an item's index or the start of its text;\n"
    "         a matrix row: three numbers; a value: one number), ok accepts, cancel drops the\n"
    "         edits, show prints the panel again\n";

std::string shortest(double v) {
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

// The form in which popup texts and commands are compared: "(Use Matrix)" becomes "(usematrix)".
// The loop variable is unsigned because isspace and tolower are undefined for negative values
// other than EOF.
std::string squeezed(const std::string& text) {
    std::string out;
    for (unsigned char c : text)
        if (!std::isspace(c)) out += char(std::tolower(c));
    return out;
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    // Without this exit, text of nothing but spaces would make substr throw.
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::string valueText(const standin::ControlState& c) {
    switch (c.value.kind) {
        case kControlInteger: {
            const int32_t v = c.value.integer;
            // The stored index may lie outside the item list, so it is checked before the list is
            // read and shown as having no item.
            const bool known = v >= 0 && size_t(v) < c.items.size();
            return "[" + std::to_string(v) + "] " +
                   (known ? "\"" + trimmed(c.items[size_t(v)]) + "\"" : "(no such item)");
        }
        case kControlVector:
            return shortest(c.value.number[0]) + "  " + shortest(c.value.number[1]) + "  " +
                   shortest(c.value.number[2]);
        case kControlFloat: {
            // The module stores a divisor it cannot divide by as 1 when the
            // panel is accepted; the user learns it here, not from the frame.
            const double v = c.value.number[0];
            return shortest(v) + (v == 0 || std::isnan(v) ? "  (stored as 1)" : "");
        }
        default: return "(a " + c.className + ", not editable here)";
    }
}

// The texts an answer may start for item `label` to select it: the label
// without spaces, and the same from each of its words on, so that "matrix"
// and "use" both reach "(Use Matrix)" and "edges" reaches "All Edges".
std::vector<std::string> answerStarts(const std::string& label) {
    std::vector<std::string> starts;
    for (size_t i = 0; i < label.size(); ++i) {
        // A bracket or a dot opens a word as a space does. "(Use Matrix)" yields "(usematrix)",
        // "usematrix)" and "matrix)".
        const bool wordStart = i == 0 || label[i - 1] == ' ' || label[i - 1] == '(' || label[i - 1] == '.';
        if (wordStart && label[i] != ' ') starts.push_back(squeezed(label.substr(i)));
    }
    return starts;
}

// A popup answer: an item's index, or the start of its text in any case
// (the spaces left out), if only one item starts so. Returns the reason
// when there is no such item or several.
bool popupValue(const standin::ControlState& c, const std::string& answer, int32_t& value, std::string& why) {
    int32_t index = 0;
    const auto [end, ec] = std::from_chars(answer.data(), answer.data() + answer.size(), index);
    // Only an answer that is a number to its last character counts as an index. Such a number is
    // refused when out of range and not tried as text; "3x" goes on to the text search.
    if (ec == std::errc() && end == answer.data() + answer.size()) {
        if (index < 0 || size_t(index) >= c.items.size()) {
            why = "no such item (0 to " + std::to_string(c.items.size() - 1) + " or the start of an item's text)";
            return false;
        }
        value = index;
        return true;
    }
    const std::string key = squeezed(answer);
    std::vector<size_t> matches;
    // An empty key would be the start of every text, so it is kept from matching at all.
    for (size_t i = 0; i < c.items.size() && !key.empty(); ++i) {
        if (squeezed(c.items[i]) == key) {  // a whole label wins over starts of others
            // Drops the partial matches collected so far: with items "Edges Bold" and "Edges", the
            // answer "edges" selects the second instead of being ambiguous.
            matches.assign(1, i);
            break;
        }
        for (const std::string& start : answerStarts(c.items[i]))
            if (start.compare(0, key.size(), key) == 0) {
                matches.push_back(i);
                // One hit is enough for an item; a second from a later word would make it look
                // like two items.
                break;
            }
    }
    if (matches.size() == 1) {
        value = int32_t(matches.front());
        return true;
    }
    if (matches.empty()) {
        why = "no such item (0 to " + std::to_string(c.items.size() - 1) + " or the start of an item's text)";
    } else {
        why = "more than one item starts so:";
        for (size_t i : matches) why += " \"" + trimmed(c.items[i]) + "\"";
    }
    return false;
}

}  // namespace

namespace {

size_t labelWidth(const standin::StandinPanel& panel) {
    size_t width = 0;
    for (size_t i = 0; i < panel.controlCount(); ++i) width = std::max(width, panel.control(i).label.size());
    return width;
}

// The control an answer that edited one named (its first word, 1-based).
size_t editedControl(const std::string& line) {
    std::istringstream in(line);
    size_t n = 0;
    in >> n;
    return n - 1;
}

// "N  LABEL  VALUE", the labels padded to one column.
std::string controlLine(const standin::StandinPanel& panel, size_t i) {
    const standin::ControlState& c = panel.control(i);
    std::string label = c.label;
    // Padding to the widest label of the whole panel keeps a line printed alone after an edit in
    // step with the full listing.
    label.resize(labelWidth(panel), ' ');
    return std::to_string(i + 1) + "  " + label + " " + valueText(c) + "\n";
}

}  // namespace

std::string renderPanel(const standin::StandinPanel& panel) {
    std::string out = "== " + panel.title() + " ==\n";
    for (size_t i = 0; i < panel.controlCount(); ++i) {
        const standin::ControlState& c = panel.control(i);
        out += controlLine(panel, i);
        // The items are listed with the indices a popup answer may use, counted from 0, while the
        // controls themselves are numbered from 1.
        if (c.value.kind == kControlInteger && !c.items.empty()) {
            std::string items = "     items:";
            for (size_t k = 0; k < c.items.size(); ++k)
                items += (k ? " |" : "") + std::string(" ") + std::to_string(k) + " \"" + trimmed(c.items[k]) + "\"";
            out += items + "\n";
        }
    }
    return out;
}

// Sets error only when it refuses a line. A blank line or one starting with # also returns
// kNothing but leaves error alone, which is how open() tells the two apart. A refused answer
// leaves the control as it was.
PanelAnswer applyPanelAnswer(standin::StandinPanel& panel, const std::string& line, std::string& error) {
    const std::vector<std::string> w = words(line);
    if (w.empty() || w[0][0] == '#') return PanelAnswer::kNothing;
    const std::string command = squeezed(w[0]);
    // Commands count only when they stand alone, in any case: "OK" accepts, while "ok 3" falls
    // through to the control number and is refused.
    if (w.size() == 1) {
        if (command == "ok") return PanelAnswer::kAccept;
        if (command == "cancel") return PanelAnswer::kCancel;
        if (command == "show") return PanelAnswer::kShow;
        if (command == "help") return PanelAnswer::kHelp;
    }
    size_t n = 0;
    const auto [end, ec] = std::from_chars(w[0].data(), w[0].data() + w[0].size(), n);
    // The whole first word must be a number within the panel, so "2x" and "0" are refused before n
    // - 1 is used as an index.
    if (ec != std::errc() || end != w[0].data() + w[0].size() || n < 1 || n > panel.controlCount()) {
        error = "\"" + line + "\": not an answer (a control number 1 to " + std::to_string(panel.controlCount()) +
                ", ok, cancel, show or help)";
        return PanelAnswer::kNothing;
    }
    if (w.size() < 2) {
        error = "\"" + line + "\": control " + std::to_string(n) + " needs a value";
        return PanelAnswer::kNothing;
    }
    standin::ControlState& c = panel.control(n - 1);
    // The value as typed, without the spaces around it: a popup item's text
    // may itself hold spaces.
    std::string rest = line.substr(line.find(w[0]) + w[0].size());
    rest.erase(0, rest.find_first_not_of(" \t"));
    rest.erase(rest.find_last_not_of(" \t") + 1);
    try {
        switch (c.value.kind) {
            case kControlInteger: {
                int32_t value = 0;
                std::string why;
                if (!popupValue(c, rest, value, why)) {
                    error = "\"" + line + "\": " + why;
                    return PanelAnswer::kNothing;
                }
                c.value.integer = value;
                return PanelAnswer::kEdited;
            }
            case kControlVector: {
                // Four words: the control number and the three values of the row.
                if (w.size() != 4) {
                    error = "\"" + line + "\": control " + std::to_string(n) + " takes three numbers";
                    return PanelAnswer::kNothing;
                }
                double v[3];
                // All three numbers are parsed before any is stored, so a bad third one leaves the
                // row unchanged.
                for (int k = 0; k < 3; ++k) v[k] = parseNumber(w[size_t(k) + 1], "control " + std::to_string(n));
                std::copy(v, v + 3, c.value.number);
                return PanelAnswer::kEdited;
            }
            case kControlFloat: {
                if (w.size() != 2) {
                    error = "\"" + line + "\": control " + std::to_string(n) + " takes one number";
                    return PanelAnswer::kNothing;
                }
                c.value.number[0] = parseNumber(w[1], "control " + std::to_string(n));
                return PanelAnswer::kEdited;
            }
            default:
                error = "\"" + line + "\": control " + std::to_string(n) + " cannot be edited here";
                return PanelAnswer::kNothing;
        }
    } catch (const ToolError& e) {
        error = e.what();
        return PanelAnswer::kNothing;
    }
}

// Returns 1 for ok and 0 for cancel or the end of input. accepted_ is cleared first, so an earlier
// ok does not carry over when the same user opens a panel again.
int32_t TerminalPanelUser::open(standin::StandinPanel& panel) {
    opened_ = true;
    accepted_ = false;
    std::fputs(renderPanel(panel).c_str(), out_);
    std::fputs(kAnswers, out_);
    for (;;) {
        if (prompt_) std::fputs("> ", out_);
        std::fflush(out_);
        std::string line;
        // Kept as an int, because a char could not tell EOF from a valid byte.
        int ch;
        while ((ch = std::fgetc(in_)) != EOF && ch != '\n') line += char(ch);
        // Input that ends without a newline still has its last line answered; the loop stops here
        // only when nothing was read.
        if (ch == EOF && line.empty()) {
            std::fputs("(end of answers: the panel is dropped)\n", out_);
            return 0;
        }
        // With the carriage return of a CRLF line left on, "2 3" would no longer pass as an index
        // and would be searched for as text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string error;
        switch (applyPanelAnswer(panel, line, error)) {
            case PanelAnswer::kAccept: accepted_ = true; return 1;
            case PanelAnswer::kCancel: return 0;
            case PanelAnswer::kShow: std::fputs(renderPanel(panel).c_str(), out_); break;
            case PanelAnswer::kHelp: std::fputs(kAnswers, out_); break;
            case PanelAnswer::kEdited: std::fputs(controlLine(panel, editedControl(line)).c_str(), out_); break;
            case PanelAnswer::kNothing:
                if (!error.empty()) {
                    std::fprintf(out_, "%s\n", error.c_str());
                    // Counts refused answers only; blank lines and comments carry no error.
                    ++badAnswers_;
                }
                break;
        }
        // The last line had no newline. An ok in it has already returned 1, so whatever else it
        // held, the panel ends without acceptance.
        if (ch == EOF) {
            std::fputs("(end of answers: the panel is dropped)\n", out_);
            return 0;
        }
    }
}

// Returns true after ok and false after cancel or the end of input. A module that fails or shows
// no panel is reported as a ToolError instead.
bool editInPanel(ModuleSession& session, TerminalPanelUser& user) {
    ActivateFunction activate;
    try {
        activate = session.module().requireServer(standin::kInterfaceClass, standin::kServerName);
    } catch (const standin::ModuleError& e) {
        throw ToolError(e.what());
    }
    standin::ScopedServices services;
    standin::MessageHost messages;
    standin::PanelServiceHost panels(&user);
    // Both services are offered before the activation, which is given the lookup function to find
    // them by, and their hosts live until it has returned.
    services.offer("Info Messages", messages.record());
    services.offer("LWPanelServices", panels.record());
    // The interface server does not look at the version; 2 is the one the
    // filter server takes.
    const int32_t result = activate(2, standin::standinGlobalLookup, session.settings().get());
    // The module's error messages are gathered to explain a failed result; they do not make a
    // successful one fail.
    std::string shown;
    for (const standin::ShownMessage& m : messages.errors()) shown += " " + m.line1 + " " + m.line2;
    if (result != kActivateOk)
        throw ToolError("--panel: the module's options panel failed (result " + std::to_string(result) + ")" +
                        (shown.empty() ? "" : ":" + shown));
    // Without this check, a module that reports success but shows no panel would look like a user
    // who cancelled.
    if (!user.opened()) throw ToolError("--panel: the module never opened its options panel");
    return user.accepted();
}

}  // namespace qor::tool
