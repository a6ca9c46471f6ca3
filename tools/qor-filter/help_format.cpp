// CLI11's own layout puts the description before the usage and lists
// option names as "-o,--output TEXT:REQUIRED"; the overrides below change
// only those parts and keep its grouping and column layout.
#include "tools/qor-filter/help_format.h"

#include <sstream>

namespace qor::tool {

std::string HelpFormatter::make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const {
    if (mode == CLI::AppFormatMode::Sub) return make_expanded(app);
    std::ostringstream out;
    std::string description = make_description(app);
    description.erase(description.find_last_not_of('\n') + 1);
    out << make_usage(app, name) << "\n" << description << "\n" << make_positionals(app) << groupsText(app, mode)
        << make_subcommands(app, mode);
    const std::string footer = make_footer(app);
    if (!footer.empty()) out << "\n" << footer;
    return out.str();
}

// As CLI11 lays out the groups, without the second blank line it puts
// between them.
std::string HelpFormatter::groupsText(const CLI::App* app, CLI::AppFormatMode mode) const {
    std::string out;
    for (const std::string& group : app->get_groups()) {
        std::vector<const CLI::Option*> options = app->get_options([&](const CLI::Option* option) {
            return option->get_group() == group && option->nonpositional() &&
                   (mode != CLI::AppFormatMode::Sub || app->get_help_ptr() != option);
        });
        if (!group.empty() && !options.empty()) out += make_group(group, false, options);
    }
    return out;
}

std::string HelpFormatter::make_usage(const CLI::App* app, std::string name) const {
    const auto found = usage_.find(name);
    if (found == usage_.end()) return CLI::Formatter::make_usage(app, name);
    std::ostringstream out;
    std::istringstream lines(found->second);
    bool first = true;
    for (std::string line; std::getline(lines, line); first = false)
        out << (first ? "Usage: " : "  or:  ") << line << "\n";
    return out.str();
}

std::string HelpFormatter::make_option_name(const CLI::Option* option, bool positional) const {
    if (positional) return option->get_name(true, false);
    std::string names;
    for (const std::string& s : option->get_snames()) names += (names.empty() ? "-" : ", -") + s;
    for (const std::string& l : option->get_lnames()) names += (names.empty() ? "--" : ", --") + l;
    // Long-only options line up under the long names of the others.
    return option->get_snames().empty() ? "    " + names : names;
}

std::string HelpFormatter::make_option_opts(const CLI::Option* option) const {
    return !option->nonpositional() || !takesValue(*option) ? "" : " " + option->get_type_name();
}

}  // namespace qor::tool
