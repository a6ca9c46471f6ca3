// The stand-in's JSON panel layer: the module's panel described as JSON,
// reals that keep every double a control can hold, and values put back
// whole or not at all.
#include "standin/panel_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "filter/filter_instance.h"
#include "standin/filter_server.h"
#include "standin/global_services.h"
#include "standin/message_service.h"
#include "standin/module_loader.h"
#include "standin/panel_service.h"

namespace qor::standin {
namespace {

using nlohmann::json;

// The module's interface activation on `instance`, answered by `user`.
void openModulePanel(void* instance, JsonPanelUser& user) {
    // The module loads at the first call and stays loaded for the later tests, while the services,
    // messages and panel host are new in each call. A failed ASSERT below leaves only this helper,
    // so the calling test still goes on to its own checks.
    static const LoadedModule module(moduleBesideExecutable());
    ScopedServices services;
    MessageHost messages;
    PanelServiceHost panels(&user);
    services.offer("Info Messages", messages.record());
    services.offer("LWPanelServices", panels.record());
    ASSERT_EQ(module.requireServer(kInterfaceClass, kServerName)(2, standinGlobalLookup, instance), kActivateOk);
    ASSERT_TRUE(user.opened());
}

// The nine coefficients differ, so a swapped row or column shows up. The effect, 12, lies past the
// popup's ten items (0 to 9), which makes a clamp visible as well.
filter::FilterInstance someSettings() {
    filter::FilterInstance f{};
    for (int i = 0; i < 9; ++i) f.coefficients[i] = i + 1;
    // This replaces the 5 in the centre. -0.0 == 0.0 holds, so only the text or the bits show
    // whether the sign survived.
    f.coefficients[4] = -0.0;
    f.divisor = 0.5;
    f.effect = 12;
    return f;
}

TEST(PanelJson, DescribesThePanelAsTheModuleBuiltAndFilledIt) {
    filter::FilterInstance f = someSettings();
    // With no values and the answer 0 the user only records what it was shown.
    JsonPanelUser user(nullptr, 0);
    openModulePanel(&f, user);
    // The nine coefficients come back as three vectors, so index 4 is the "-0" in the second.
    // Reals are strings because a JSON number cannot hold an infinity. The order of the controls
    // counts in the comparison, the order of keys within an object does not.
    const json expected = json::parse(R"json({
      "title": "Qor Image Processor",
      "controls": [
        {"class": "PopupControl", "label": "Matrix Filter Effect: ", "kind": "integer", "value": 12,
         "items": ["(Use Matrix)", " Soften ", " Sharpen ", " Emboss ", " Hor.Edges ", " Ver.Edges ",
                   " Lighten ", " Darken ", " All Edges ", " Median "]},
        {"class": "FVecControl", "label": "Matrix: ", "kind": "vector", "value": ["1", "2", "3"]},
        {"class": "FVecControl", "label": "Matrix: ", "kind": "vector", "value": ["4", "-0", "6"]},
        {"class": "FVecControl", "label": "Matrix: ", "kind": "vector", "value": ["7", "8", "9"]},
        {"class": "FloatControl", "label": "Matrix Divide Value: ", "kind": "float", "value": "0.5"}
      ]})json");
    EXPECT_EQ(user.shown(), expected) << user.shown().dump(2);
}

TEST(PanelJson, AcceptedValuesReachTheInstanceBitForBitAndDroppedOnesNever) {
    // One entry for each control, in panel order. A vector may mix plain numbers and strings, and
    // null leaves its control alone, so the third row must stay 7, 8, 9.
    const json values = json::parse(R"([3, ["-0", "inf", "5e-324"], [1, 2.5, "-inf"], null, "-2.5"])");
    for (const int32_t answer : {1, 0}) {
        SCOPED_TRACE(answer);
        filter::FilterInstance f = someSettings();
        JsonPanelUser user(&values, answer);
        openModulePanel(&f, user);
        // Dropping the panel with the answer 0 is a choice of the user, so it leaves no error text
        // either.
        EXPECT_EQ(user.error(), "");
        filter::FilterInstance expected = someSettings();
        if (answer) {
            expected.effect = 3;
            const double row[] = {-0.0, INFINITY, 5e-324, 1, 2.5, -INFINITY};
            // The six doubles cover coefficients 0 to 5, the first two rows.
            std::memcpy(expected.coefficients, row, sizeof row);
            expected.divisor = -2.5;
        }
        // Comparing bytes catches a 0 in place of -0, which == would let through.
        EXPECT_EQ(std::memcmp(&f, &expected, sizeof f), 0);
    }
}

TEST(PanelJson, ValuesThatDoNotFitChangeNothingAndDropThePanel) {
    struct Case {
        const char* values;
        const char* error;
    };
    // Messages count controls from 1, so the bad "x" at index 2 is reported as control 3. In that
    // case the effect 0 and the divisor 1 do fit, yet neither may reach the instance. 4294967296
    // is 2^32: cut to 32 bits it would become 0, a valid effect, so it has to be refused before it
    // is narrowed.
    const Case cases[] = {
        {R"([0, ["1","2","3"], ["1","2","3"], ["1","2","3"]])", "4 values for 5 controls"},
        {R"({"a": 1})", "the values are not a list"},
        {R"([0, ["1","2","3"], ["1","x","3"], ["1","2","3"], "1"])", "control 3 (\"Matrix: \"): \"x\" is not a number"},
        {R"([0, ["1","2"], ["1","2","3"], ["1","2","3"], "1"])", "control 2 (\"Matrix: \") takes three numbers"},
        {R"([1.5, null, null, null, "1"])", "control 1 (\"Matrix Filter Effect: \") takes a whole number"},
        {R"([4294967296, null, null, null, "1"])", "control 1 (\"Matrix Filter Effect: \") takes a 32-bit whole number"},
        {R"([0, null, null, null, ""])", "control 5 (\"Matrix Divide Value: \"): \"\" is not a number"},
        {R"([0, null, null, null, true])", "control 5 (\"Matrix Divide Value: \"): true is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        const json values = json::parse(c.values);
        filter::FilterInstance f = someSettings();
        // The answer is 1, so the values alone can be the reason that nothing changes.
        JsonPanelUser user(&values, 1);
        openModulePanel(&f, user);
        EXPECT_EQ(user.error(), c.error);
        const filter::FilterInstance untouched = someSettings();
        EXPECT_EQ(std::memcmp(&f, &untouched, sizeof f), 0);
    }
}

TEST(PanelJson, RealsReadBackAsTheSameDouble) {
    // These are the hard cases for text: 1/3 needs 17 significant digits, 1e-310 and 5e-324 are
    // subnormal, and 1.797...e308 is the largest finite double.
    const double values[] = {0.0, -0.0, 1.0, -2.5, 1.0 / 3, 1e-310, 5e-324, 1.7976931348623157e308,
                             INFINITY, -INFINITY, 123456789.123456789};
    for (const double v : values) {
        SCOPED_TRACE(realText(v));
        const std::optional<double> back = parseReal(realText(v));
        ASSERT_TRUE(back);
        EXPECT_EQ(std::memcmp(&*back, &v, sizeof v), 0);
    }
    EXPECT_EQ(realText(-0.0), "-0");
    EXPECT_EQ(realText(INFINITY), "inf");
    // A NaN only has to come back as some NaN. It is kept out of the list above because its bits
    // are not promised.
    const std::optional<double> nan = parseReal(realText(std::nan("")));
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*nan));
}

TEST(PanelJson, ReadsRealsAsTypedAndRefusesTheRest) {
    // Blanks around the number, a leading plus and a missing leading digit are accepted. A number
    // too large for a double becomes an infinity and one too small becomes zero, instead of being
    // refused.
    const std::pair<const char*, double> taken[] = {
        {" 2 ", 2.0}, {"+1.5", 1.5}, {"1e3", 1000.0}, {"-.5", -0.5}, {"infinity", INFINITY},
        {"1e999", INFINITY}, {"-1e999", -INFINITY}, {"1e-999", 0.0},
    };
    for (const auto& [text, value] : taken) {
        SCOPED_TRACE(text);
        const std::optional<double> read = parseReal(text);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, value);
    }
    // EXPECT_EQ cannot tell -0 from 0, so the sign of a negative underflow is checked by itself.
    EXPECT_TRUE(std::signbit(*parseReal("-1e-999")));
    // The whole text must be one number: "1 2" and "1,5" begin with a valid 1 and are still
    // refused, and so is "1e", whose exponent has no digits.
    for (const char* refused : {"", " ", "+", "-", "+-1", "++1", "1,5", "1 2", "0x", "abc", "1e"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(parseReal(refused));
    }
}

}  // namespace
}  // namespace qor::standin
