// The options panel through the module file, as the host meets it: the
// "ImageFilterInterface" server activated on an instance, with the stand-in's
// scripted panel services playing the user.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "filter/filter_instance.h"
#include "standin/global_services.h"
#include "standin/module_loader.h"
#include "standin/scripted_panel.h"
#include "tests/support/bits.h"
#include "tests/support/frames.h"
#include "tests/support/loaded_module.h"

namespace qor::standin {
namespace {

using filter::FilterInstance;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using testing::bitsOf;
using testing::doubleOf;

int32_t activate(FilterInstance& instance, int32_t version = 2) {
    return testing::loadedModule().requireServer(kInterfaceClass, kServerName)(version, standinGlobalLookup, &instance);
}

// Values that a conversion, a quieting of NaNs or a trip through wider
// registers would change.
const double kSignallingNan = doubleOf(0x7FF0000000000001ull);
// The sign bit, the quiet bit and a payload in the low word are all set. NaN never equals itself,
// so a check on this value has to compare bits, as bitsOf does; == would fail even on a perfect
// copy.
const double kQuietNanWithPayload = doubleOf(0xFFF80000DEADBEEFull);
// Arithmetic that flushes subnormals to zero would turn this into 0.0, which the bit comparison
// notices.
const double kSmallestSubnormal = std::numeric_limits<double>::denorm_min();

// An instance whose fields are all told apart by their bits.
FilterInstance oddInstance() {
    // The order is nine coefficients by row, then the divisor, then the effect. Each call builds a
    // fresh value, so a test can activate one copy and compare it with another as the untouched
    // original. The divisor of -0.0 also tells a dropped panel, which keeps it, from an accepted
    // one, which stores 1.0.
    return {{1.5, -0.0, kSignallingNan, kSmallestSubnormal, -1e300, std::numeric_limits<double>::infinity(),
             kQuietNanWithPayload, 7.0, -9.0},
            -0.0,
            -77};
}

// Goes with a return of 2: the panel was never opened.
const ShownMessage kNotBuilt{"Unable to build the Qor Image Processor panel",
                             "   The panel services gave no panel or control"};
// Goes with a return of 0: the panel was opened and accepted, but a control could not be reached
// while reading it back.
const ShownMessage kNotRead{"Unable to read the Qor Image Processor panel", "   The settings were left as they were"};

// Whatever happened, the services saw only sound calls and no panel is left.
void expectTidy(const ScriptedInterfaceHost& host) {
    EXPECT_THAT(host.panels.violations(), IsEmpty());
    EXPECT_EQ(host.panels.livePanels(), 0u);
}

// Control 0 is the effect popup, 1 to 3 are the matrix rows and 4 is the divisor. The values
// differ from one another and from those of oddInstance, so a swapped field or an edit that leaks
// through a failed activation shows up. The edits are scripted before activating, since the panel
// opens and closes within that one call.
void editEveryControl(ScriptedUser& user) {
    user.setInteger(0, 3);
    user.setNumbers(1, {10, 11, 12});
    user.setNumbers(2, {13, 14, 15});
    user.setNumbers(3, {16, 17, 18});
    user.setNumbers(4, {19});
}

TEST(OptionsPanelServices, MissingServiceShowsAtMostTheOneMessageAndTouchesNothing) {
    const ShownMessage noPanels{"Unable to activate globalLWPanelServices", "   Please add plugin lwpanels.p"};
    struct Case {
        const char* name;
        InterfaceHostOptions options;
        std::vector<std::string> lookups;
        std::vector<ShownMessage> errors;
    };
    // The message service is looked up first. Without it there is no way to report anything, so
    // the first two cases end after one lookup with no error, whether or not panels are offered.
    // Only the third gets as far as the second lookup and has a service to show its message
    // through.
    const Case cases[] = {
        {"no Info Messages", {.offerMessages = false, .offerPanels = true}, {"Info Messages"}, {}},
        {"neither service", {.offerMessages = false, .offerPanels = false}, {"Info Messages"}, {}},
        {"no LWPanelServices",
         {.offerMessages = true, .offerPanels = false},
         {"Info Messages", "LWPanelServices"},
         {noPanels}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host for each case keeps the lists below, which are compared whole, free of calls
        // and messages from the case before.
        ScriptedInterfaceHost host(c.options);
        // The user stands ready to accept a fully edited panel, so a panel opened by mistake would
        // change the instance and fail the field check.
        host.user.answer = 1;
        editEveryControl(host.user);
        FilterInstance instance = oddInstance();
        EXPECT_EQ(activate(instance), 2);
        EXPECT_EQ(lookupsMade(), c.lookups);
        EXPECT_EQ(host.messages.errors(), c.errors);
        EXPECT_THAT(host.panels.calls(), IsEmpty());
        EXPECT_TRUE(testing::sameFields(instance, oddInstance()));
    }
}

TEST(OptionsPanelServices, NullLookupIsAMissingService) {
    ScriptedInterfaceHost host;
    FilterInstance instance = oddInstance();
    EXPECT_EQ(testing::loadedModule().requireServer(kInterfaceClass, kServerName)(2, nullptr, &instance), 2);
    EXPECT_THAT(host.panels.calls(), IsEmpty());
    EXPECT_TRUE(testing::sameFields(instance, oddInstance()));
}

TEST(OptionsPanelServices, PanelServiceWithoutOperationsCannotBuildThePanel) {
    ScriptedInterfaceHost host;
    // Value initialization leaves the operations null. The lookup still yields a non-null service,
    // so the expected message is the one for a panel that cannot be built, not the one for a
    // missing service.
    PanelService empty{};
    offerService("LWPanelServices", &empty);
    FilterInstance instance = oddInstance();
    EXPECT_EQ(activate(instance), 2);
    EXPECT_THAT(host.messages.errors(), ElementsAre(kNotBuilt));
    EXPECT_TRUE(testing::sameFields(instance, oddInstance()));
}

// The whole conversation of an accepted activation, once, in order; then the
// same again, through the same module-wide records.
TEST(OptionsPanelCalls, AcceptedActivationTalksToTheServicesInOrder) {
    ScriptedInterfaceHost host;
    host.user.answer = 1;
    // Nine different coefficients make the row order readable in the log: a transposed matrix
    // would set 1 4 7 instead of 1 2 3.
    FilterInstance instance = testing::userKernel({1, 2, 3, 4, 5, 6, 7, 8, 9}, 3);
    instance.effect = 4;
    // There are 28 calls: one create, five adds, five next and set pairs, one open, five next and
    // get pairs, one destroy. Loading and reading each walk the controls from the start, and every
    // step passes the control the previous one returned. The user edits nothing, so each get
    // reports what its set handed over.
    const std::vector<std::string> expected = {
        R"(create "Qor Image Processor")",
        R"(add "PopupControl" "Matrix Filter Effect: " kind 9 option 2)",
        R"(add "FVecControl" "Matrix: " kind 6 option 2)",
        R"(add "FVecControl" "Matrix: " kind 6 option 2)",
        R"(add "FVecControl" "Matrix: " kind 6 option 2)",
        R"(add "FloatControl" "Matrix Divide Value: " kind 3 option 2)",
        "next after none -> 0", "set 0 selector 4 integer 4",
        "next after 0 -> 1",    "set 1 selector 4 vector 1 2 3",
        "next after 1 -> 2",    "set 2 selector 4 vector 4 5 6",
        "next after 2 -> 3",    "set 3 selector 4 vector 7 8 9",
        "next after 3 -> 4",    "set 4 selector 4 float 3",
        "open flags 3 -> 1",
        "next after none -> 0", "get 0 selector 4 integer 4",
        "next after 0 -> 1",    "get 1 selector 4 vector 1 2 3",
        "next after 1 -> 2",    "get 2 selector 4 vector 4 5 6",
        "next after 2 -> 3",    "get 3 selector 4 vector 7 8 9",
        "next after 3 -> 4",    "get 4 selector 4 float 3",
        "destroy",
    };
    ASSERT_EQ(activate(instance), 0);
    EXPECT_EQ(lookupsMade(), (std::vector<std::string>{"Info Messages", "LWPanelServices"}));
    EXPECT_THAT(host.panels.log(), ElementsAreArray(expected));
    EXPECT_THAT(host.messages.errors(), IsEmpty());
    expectTidy(host);

    // A copy, not a reference: the second activation below appends to the host's list, and this
    // one must keep the first conversation alone.
    const std::vector<PanelCall> first = host.panels.calls();
    // Guards the indexing that follows. Entry 0 is the create call, so first[1] is the first add,
    // the popup's.
    ASSERT_EQ(first.size(), expected.size());
    const PanelHandle panel = first.front().panel;
    ASSERT_NE(panel, nullptr);
    for (const PanelCall& call : host.panels.callsOf(PanelCall::kAdd)) {
        // One description record, handed the popup's item list every time.
        EXPECT_EQ(call.record, first[1].record);
        EXPECT_NE(call.description.items, nullptr);
        EXPECT_EQ(call.description.items, first[1].description.items);
    }
    for (const PanelCall& call : first) {
        if (call.kind == PanelCall::kAdd || call.kind == PanelCall::kNext || call.kind == PanelCall::kOpen ||
            call.kind == PanelCall::kDestroy) {
            EXPECT_EQ(call.panel, panel) << describe(call);
        }
    }
    ASSERT_EQ(host.user.shown().size(), 1u);
    EXPECT_EQ(host.user.shown()[0].title, "Qor Image Processor");
    EXPECT_THAT(host.user.shown()[0].controls[0].items,
                ElementsAre("(Use Matrix)", " Soften ", " Sharpen ", " Emboss ", " Hor.Edges ", " Ver.Edges ",
                            " Lighten ", " Darken ", " All Edges ", " Median "));

    // The module-wide description outlives the activation, and so must the
    // item list it points to: read now, after the return, it is still whole.
    const auto* kept = static_cast<const ControlDescription*>(first[1].record);
    EXPECT_EQ(kept->items, first[1].description.items);
    std::vector<std::string> items;
    // The list ends at a null pointer. The bound of 16 keeps a missing terminator from running the
    // loop on without end; the comparison with the ten shown items then fails.
    for (const char* const* item = kept->items; *item && items.size() < 16; ++item) items.push_back(*item);
    EXPECT_EQ(items, host.user.shown()[0].controls[0].items);

    // The value records: one integer, one vector shared by the rows, one
    // float; each get uses the record its control was set from.
    const std::vector<PanelCall> sets = host.panels.callsOf(PanelCall::kSet);
    const std::vector<PanelCall> gets = host.panels.callsOf(PanelCall::kGet);
    ASSERT_EQ(sets.size(), 5u);
    ASSERT_EQ(gets.size(), 5u);
    // Since the three rows share one record, it has to be refilled before each row's set, and each
    // row has to be copied out before the next get overwrites it. Loading all rows first and
    // setting them afterwards would show 7 8 9 three times.
    EXPECT_EQ(sets[1].record, sets[2].record);
    EXPECT_EQ(sets[2].record, sets[3].record);
    EXPECT_NE(sets[0].record, sets[1].record);
    EXPECT_NE(sets[4].record, sets[1].record);
    EXPECT_NE(sets[4].record, sets[0].record);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(gets[i].record, sets[i].record) << i;

    // A second activation repeats the conversation through the same records.
    ASSERT_EQ(activate(instance), 0);
    const std::vector<PanelCall>& all = host.panels.calls();
    ASSERT_EQ(all.size(), 2 * first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(describe(all[first.size() + i]), expected[i]);
        EXPECT_EQ(all[first.size() + i].record, first[i].record) << expected[i];
    }
    expectTidy(host);
}

TEST(OptionsPanelCalls, VersionIsNotLookedAt) {
    std::vector<std::string> reference;
    for (int32_t version : {2, 0, 1, 3, -1, std::numeric_limits<int32_t>::max()}) {
        SCOPED_TRACE(version);
        ScriptedInterfaceHost host;
        host.user.answer = 1;
        host.user.setInteger(0, 6);
        FilterInstance instance = oddInstance();
        EXPECT_EQ(activate(instance, version), 0);
        EXPECT_EQ(instance.effect, 6);
        // The first pass, with version 2, supplies the log that the other versions are held to.
        // Each pass has its own host, so a log covers one activation.
        if (reference.empty()) reference = host.panels.log();
        EXPECT_EQ(host.panels.log(), reference);
        expectTidy(host);
    }
}

TEST(OptionsPanelValues, CoefficientsShowAsKernelRowsAndDivisorAsItIs) {
    ScriptedInterfaceHost host;
    FilterInstance instance = testing::userKernel({1, 2, 3, 4, 5, 6, 7, 8, 9}, 0.0);
    ASSERT_EQ(activate(instance), 0);
    ASSERT_EQ(host.user.shown().size(), 1u);
    const std::vector<ControlState>& controls = host.user.shown()[0].controls;
    ASSERT_EQ(controls.size(), 5u);
    const double rows[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(controls[1 + r].label, "Matrix: ");
        // Row r sits in control 1 + r, after the popup. ElementsAre also requires exactly three
        // numbers in each row.
        EXPECT_THAT(controls[1 + r].value.number, ElementsAre(rows[r][0], rows[r][1], rows[r][2]));
    }
    // A zero divisor is shown as it is; only an accepted panel replaces it.
    EXPECT_EQ(bitsOf(controls[4].value.number[0]), bitsOf(0.0));
    expectTidy(host);
}

TEST(OptionsPanelValues, DroppedPanelKeepsEveryFieldBitForBit) {
    ScriptedInterfaceHost host;
    host.user.answer = 0;
    editEveryControl(host.user);
    FilterInstance instance = oddInstance();
    EXPECT_EQ(activate(instance), 0);
    EXPECT_TRUE(testing::sameFields(instance, oddInstance()));
    // The edits are discarded by never reading the controls, not by reading and then restoring
    // them. The panel still has to be destroyed.
    EXPECT_THAT(host.panels.callsOf(PanelCall::kGet), IsEmpty());
    EXPECT_EQ(host.panels.callsOf(PanelCall::kDestroy).size(), 1u);
    EXPECT_THAT(host.messages.errors(), IsEmpty());

    // On the way in, every value was handed over as an exact bit copy.
    const std::vector<PanelCall> sets = host.panels.callsOf(PanelCall::kSet);
    ASSERT_EQ(sets.size(), 5u);
    const FilterInstance odd = oddInstance();
    EXPECT_EQ(sets[0].value.integer, -77);
    // Coefficient i travels in set call 1 + i / 3 at position i % 3: coefficient 5 is the last
    // number of sets[2], the middle row.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(bitsOf(sets[1 + i / 3].value.number[i % 3]), bitsOf(odd.coefficients[i])) << i;
    EXPECT_EQ(bitsOf(sets[4].value.number[0]), bitsOf(-0.0));
    expectTidy(host);
}

TEST(OptionsPanelValues, AcceptedPanelRewritesAllElevenFieldsFromTheControls) {
    ScriptedInterfaceHost host;
    host.user.answer = 1;
    // The popup and the middle row edited; the other controls come back as
    // they were shown, bit for bit.
    host.user.setInteger(0, 5);
    host.user.setNumbers(2, {-0.0, kQuietNanWithPayload, 2.25});
    FilterInstance instance = oddInstance();
    EXPECT_EQ(activate(instance), 0);

    // Control 2 holds coefficients 3 to 5. The NaN put into coefficient 4 stays, payload included,
    // as do the signalling NaN and the infinity in the unedited rows: the replacement by 1.0
    // applies to the divisor alone.
    FilterInstance expected = oddInstance();
    expected.effect = 5;
    expected.coefficients[3] = -0.0;
    expected.coefficients[4] = kQuietNanWithPayload;
    expected.coefficients[5] = 2.25;
    expected.divisor = 1.0;  // -0.0 came back from the divisor control
    EXPECT_TRUE(testing::sameFields(instance, expected));
    EXPECT_EQ(host.panels.callsOf(PanelCall::kGet).size(), 5u);

    // A second accept with every control edited: each lands in its own field.
    ScriptedInterfaceHost again;
    again.user.answer = 7;  // any nonzero answer accepts
    editEveryControl(again.user);
    EXPECT_EQ(activate(instance), 0);
    // The instance still holds the result of the first accept, and none of those values may
    // remain: rows 10 to 18, divisor 19, effect 3.
    EXPECT_TRUE(testing::sameFields(instance, FilterInstance{{10, 11, 12, 13, 14, 15, 16, 17, 18}, 19, 3}));
    expectTidy(host);
    expectTidy(again);
}

TEST(OptionsPanelValues, AcceptedDivisorZeroOrNanBecomesOne) {
    struct Case {
        const char* name;
        double reported;
        double stored;
    };
    // Zero is matched exactly, with no tolerance: the smallest subnormal of either sign is kept,
    // and so is infinity. Both zeros and NaNs of any kind become 1.0.
    const Case cases[] = {
        {"zero", 0.0, 1.0},
        {"negative zero", -0.0, 1.0},
        {"quiet NaN", std::numeric_limits<double>::quiet_NaN(), 1.0},
        {"negative NaN with payload", kQuietNanWithPayload, 1.0},
        {"signalling NaN", kSignallingNan, 1.0},
        {"minus two and a half", -2.5, -2.5},
        {"smallest subnormal", kSmallestSubnormal, kSmallestSubnormal},
        {"negative smallest subnormal", -kSmallestSubnormal, -kSmallestSubnormal},
        {"infinity", std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedInterfaceHost host;
        host.user.answer = 1;
        host.user.setNumbers(4, {c.reported});
        // The starting divisor of 9.0 is no case's stored value, so a pass proves that the accept
        // wrote the field.
        FilterInstance instance = testing::userKernel({1, 2, 3, 4, 5, 6, 7, 8, 9}, 9.0);
        EXPECT_EQ(activate(instance), 0);
        EXPECT_EQ(bitsOf(instance.divisor), bitsOf(c.stored));
        expectTidy(host);
    }
}

TEST(OptionsPanelValues, EffectIndexOutsideTheTableIsHandedOnUnchanged) {
    struct Case {
        const char* name;
        int32_t answer;
        bool edit;
        int32_t reported;
        int32_t stored;
    };
    // The popup lists ten items, so 12 lies beyond its end. It must reach the control unclamped
    // and come back the same way. In the dropped case the edit to 2 is ignored; in the case
    // without an edit, the reported 0 goes unused.
    const Case cases[] = {
        {"dropped", 0, true, 2, 12},
        {"accepted as shown", 1, false, 0, 12},
        {"accepted as another index", 1, true, -3, -3},
        {"accepted far outside", 1, true, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedInterfaceHost host;
        host.user.answer = c.answer;
        if (c.edit) host.user.setInteger(0, c.reported);
        FilterInstance instance = testing::instanceWithEffect(12);
        EXPECT_EQ(activate(instance), 0);
        ASSERT_EQ(host.user.shown().size(), 1u);
        EXPECT_EQ(host.user.shown()[0].controls[0].value.integer, 12);
        EXPECT_EQ(instance.effect, c.stored);
        expectTidy(host);
    }
}

TEST(OptionsPanelFailures, NoPanelFromTheServices) {
    ScriptedInterfaceHost host;
    host.panels.nullPanel = true;
    host.user.answer = 1;
    editEveryControl(host.user);
    FilterInstance instance = oddInstance();
    EXPECT_EQ(activate(instance), 2);
    // The create call is the whole log: nothing is added to, opened on or destroyed through a null
    // panel.
    EXPECT_THAT(host.panels.log(), ElementsAre(R"(create "Qor Image Processor" -> null)"));
    EXPECT_THAT(host.messages.errors(), ElementsAre(kNotBuilt));
    EXPECT_TRUE(testing::sameFields(instance, oddInstance()));
    expectTidy(host);
}

// Each of the ten nextPanelControl calls of an accepted activation in turn
// yields no control: five while the panel is loaded, five while it is read.
TEST(OptionsPanelFailures, NoControlFromAWalk) {
    for (int failing = 1; failing <= 10; ++failing) {
        SCOPED_TRACE(failing);
        // Calls 1 to 5 belong to the walk that sets the controls, calls 6 to 10 to the one that
        // reads them after the panel was accepted.
        const bool whileLoading = failing <= 5;
        ScriptedInterfaceHost host;
        host.panels.nullControlAtCall = failing;
        host.user.answer = 1;
        editEveryControl(host.user);
        FilterInstance instance = oddInstance();
        EXPECT_EQ(activate(instance), whileLoading ? 2 : 0);
        // Values read before the break must not reach the instance. With failing at 8, the effect
        // 3 and the row 10 11 12 have already been read, yet all eleven fields stay as they were.
        // The server therefore has to gather the whole reading first and store it only once the
        // fifth control is in.
        EXPECT_TRUE(testing::sameFields(instance, oddInstance()));
        EXPECT_THAT(host.messages.errors(), ElementsAre(whileLoading ? kNotBuilt : kNotRead));
        EXPECT_EQ(host.panels.callsOf(PanelCall::kOpen).size(), whileLoading ? 0u : 1u);

        // Nothing is called on the missing control: the panel is destroyed
        // right after the walk breaks off, and nothing else happens.
        const std::vector<std::string> log = host.panels.log();
        // Without this guard, log.size() - 2 would wrap around on a shorter log and index far
        // outside it.
        ASSERT_GE(log.size(), 2u);
        EXPECT_THAT(log[log.size() - 2], ::testing::EndsWith("-> none"));
        EXPECT_EQ(log.back(), "destroy");
        // The walk is neither retried nor resumed after the missing control.
        EXPECT_EQ(host.panels.callsOf(PanelCall::kNext).size(), size_t(failing));
        EXPECT_EQ(host.panels.calls().back().panel, host.panels.calls().front().panel);
        expectTidy(host);
    }
}

}  // namespace
}  // namespace qor::standin
