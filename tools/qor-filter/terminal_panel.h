// `--panel`: the module's own options panel, shown on a terminal.
//
// The tool plays the host's panel services (the stand-in's PanelServiceHost)
// and the user's part is played by TerminalPanelUser: when the module opens
// its panel, the panel is printed, controls numbered from 1 in the order the
// module added them, and answers are read a line at a time:
//
//   N VALUE...   set control N: a popup takes an item's index or the start
//                of its text, of its first or any later word, without case
//                or spaces ("matrix", "soft", "all edges"), if only one item
//                starts so; a vector control its three numbers, a float
//                control one number. The control's new value is echoed.
//   ok           accept the panel (the module then stores the values)
//   cancel       drop every edit (the settings stay as they were)
//   show         print the panel again
//   help         print this list
//
// Blank lines and lines starting with '#' are ignored. A line that cannot be
// understood is answered with one line saying why, changes nothing, and is
// counted (see badAnswers). The
// end of the input without "ok" drops the panel. The same answers work typed
// on a terminal and piped in, e.g. printf '1 sharpen\nok\n' | qor-filter --panel ...
#pragma once

#include <cstdio>
#include <string>

#include "standin/panel_service.h"
#include "tools/qor-filter/module_session.h"

namespace qor::tool {

// The panel as text: its title, then one numbered line per control with its
// label and value (a popup's items listed under it).
std::string renderPanel(const standin::StandinPanel& panel);

// What an answer line asks for.
enum class PanelAnswer { kNothing, kEdited, kAccept, kCancel, kShow, kHelp };

// Applies one answer line to `panel`. Returns what it asked for; a line that
// cannot be understood returns kNothing with the reason in `error`.
PanelAnswer applyPanelAnswer(standin::StandinPanel& panel, const std::string& line, std::string& error);

class TerminalPanelUser : public standin::PanelUser {
public:
    // Reads answers from `in` and shows the panel on `out`; `prompt` puts
    // "> " before each answer (for a person at a terminal).
    TerminalPanelUser(FILE* in, FILE* out, bool prompt) : in_(in), out_(out), prompt_(prompt) {}

    int32_t open(standin::StandinPanel& panel) override;
    // Whether the last panel opened was accepted.
    bool accepted() const { return accepted_; }
    // Whether a panel was opened at all.
    bool opened() const { return opened_; }
    // How many answers could not be understood.
    int badAnswers() const { return badAnswers_; }

private:
    FILE* in_;
    FILE* out_;
    bool prompt_;
    bool accepted_ = false;
    bool opened_ = false;
    int badAnswers_ = 0;
};

// Activates the module's "ImageFilterInterface" server on the settings in
// force, with the host's "Info Messages" and "LWPanelServices" served by the
// tool and `user` answering. Returns whether the user accepted. Throws
// ToolError when the module has no such server, when the activation reports
// a missing service (with any message the module showed), or when the module
// never opened its panel.
bool editInPanel(ModuleSession& session, TerminalPanelUser& user);

}  // namespace qor::tool
