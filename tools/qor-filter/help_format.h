// The help text's layout, in the form GNU tools print theirs (and help2man
// reads): "Usage:" lines first, then the description, then one line per
// option as "  -o, --output FILE   what it does", grouped under headings.
#pragma once

#include <CLI/CLI.hpp>

#include <map>
#include <string>

namespace qor::tool {

// Whether `option` takes a value (a flag takes none).
inline bool takesValue(const CLI::Option& option) { return option.get_expected_min() > 0; }

class HelpFormatter : public CLI::Formatter {
public:
    // The usage lines of the application or subcommand named `name` (the
    // top application is named "qor-filter"), without the "Usage:" label.
    void setUsage(const std::string& name, std::string lines) { usage_[name] = std::move(lines); }

    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;
    std::string groupsText(const CLI::App* app, CLI::AppFormatMode mode) const;
    std::string make_usage(const CLI::App* app, std::string name) const override;
    std::string make_option_name(const CLI::Option* option, bool positional) const override;
    std::string make_option_opts(const CLI::Option* option) const override;

private:
    std::map<std::string, std::string> usage_;
};

}  // namespace qor::tool
