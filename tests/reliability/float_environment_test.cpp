// The module under the floating-point states a real host leaves on its
// thread. Each computing operation of the loaded module (process, save,
// load, the options panel) is called under every state of the table below
// and must give exactly what it gives in the default state: the same bytes
// of every frame, the same records, the same loaded and accepted fields.
// After every call the host must find its MXCSR and x87 words as it left
// them, flags included.
//
// The cases are the values that each state changes when the module does
// not keep its own: subnormal weights, divisors and record values (flushed
// by FTZ and DAZ), huge and infinite weights and divisors 0 and -0 (traps
// when exceptions are unmasked; overflow rounds to the largest double under
// directed rounding), NaN weights, and reals of more than 24 significant
// bits (rounded by an x87 at 24-bit precision in the 32-bit builds).
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "filter/filter_instance.h"
#include "standin/global_services.h"
#include "standin/scripted_panel.h"
#include "tests/reliability/float_state.h"
#include "tests/support/bits.h"
#include "tests/support/frames.h"
#include "tests/support/instrumentation.h"
#include "tests/support/loaded_module.h"

namespace qor::testing {
namespace {

using filter::FilterInstance;
using standin::FilterInstanceHandle;
using Record = std::vector<uint8_t>;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kSmallestSubnormal = std::numeric_limits<double>::denorm_min();
constexpr double kLargestSubnormal = 2.2250738585072009e-308;

// ---------------------------------------------------------------- host states

struct HostState {
    std::string name;
    FloatState state;
};

void PrintTo(const HostState& host, std::ostream* os) { *os << host.name << " (" << describe(host.state) << ")"; }

// The test program's own state, with no flag raised: the default a host
// starts from, and the state every reference result is computed in.
FloatState defaultState() {
    FloatState state = readFloatState();
    state.mxcsr &= ~kMxcsrFlags;
    state.x87Status = 0;
    return state;
}

std::vector<HostState> hostStates() {
    const FloatState base = defaultState();
    auto with = [&](uint32_t mxcsrSet, uint32_t mxcsrClear, uint16_t x87Set, uint16_t x87Clear) {
        FloatState s = base;
        s.mxcsr = (s.mxcsr & ~mxcsrClear) | mxcsrSet;
        s.x87Control = uint16_t((s.x87Control & ~x87Clear) | x87Set);
        return s;
    };
    const uint32_t mxcsrTraps = kMxcsrMaskInvalid | kMxcsrMaskDivideByZero | kMxcsrMaskOverflow;
    const uint16_t x87Traps = kX87MaskInvalid | kX87MaskDivideByZero | kX87MaskOverflow;
    FloatState flagsRaised = with(kMxcsrFlags, 0, 0, 0);
    flagsRaised.x87Status = kX87Flags;
    return {
        {"FlushToZero", with(kMxcsrFtz, 0, 0, 0)},
        {"DenormalsAreZero", with(kMxcsrDaz, 0, 0, 0)},
        {"FlushToZeroAndDenormalsAreZero", with(kMxcsrFtz | kMxcsrDaz, 0, 0, 0)},
        {"InvalidDivideByZeroOverflowUnmasked", with(0, mxcsrTraps, 0, x87Traps)},
        {"EveryExceptionUnmasked", with(0, kMxcsrMasks, 0, kX87Masks)},
        {"RoundDown", with(kMxcsrRoundDown, kMxcsrRoundTowardZero, kX87RoundDown, kX87RoundTowardZero)},
        {"RoundUp", with(kMxcsrRoundUp, kMxcsrRoundTowardZero, kX87RoundUp, kX87RoundTowardZero)},
        {"RoundTowardZero", with(kMxcsrRoundTowardZero, 0, kX87RoundTowardZero, 0)},
        {"X87At24Bits", with(0, 0, 0, kX87Precision)},
        {"X87At64Bits", with(0, 0, kX87Precision, 0)},
        {"FlagsRaised", flagsRaised},
        {"EverythingAtOnce", with(kMxcsrFtz | kMxcsrDaz | kMxcsrRoundTowardZero, mxcsrTraps,
                                  kX87RoundTowardZero, uint16_t(x87Traps | kX87Precision))},
    };
}

// Runs `call` in the host's state `state` and returns the state the host
// finds when the module has returned; the test's own state is back after.
// Nothing but the call runs between the switches.
template <class Call>
FloatState callIn(const FloatState& state, Call&& call) {
    const FloatState own = readFloatState();
    setFloatState(state);
    call();
    const FloatState after = readFloatState();
    setFloatState(own);
    return after;
}

#define EXPECT_HOST_STATE_KEPT(after, host)                                                        \
    EXPECT_EQ(after, (host).state) << "the host set " << describe((host).state) << " and found " \
                                   << describe(after)

// One test of each group per host state, named after it.
// valgrind's simulated CPU keeps none of these states, so under it there is
// nothing to test.
class HostFloatState : public ::testing::TestWithParam<HostState> {
protected:
    void SetUp() override {
        if (QOR_UNDER_VALGRIND()) GTEST_SKIP() << "valgrind does not simulate the host's floating-point states";
    }
};

INSTANTIATE_TEST_SUITE_P(States, HostFloatState, ::testing::ValuesIn(hostStates()),
                         [](const ::testing::TestParamInfo<HostState>& info) { return info.param.name; });

// ---------------------------------------------------------------- frames

struct FrameCase {
    const char* name;
    FilterInstance instance;
};

std::vector<FrameCase> frameCases() {
    std::vector<FrameCase> cases = {
        {"Fractional", userKernel({0.1, -0.35, 0.2, 0.45, 1.3, -0.15, 0.05, 0.3, -0.2}, 0.7)},
        {"SubnormalWeightsOverSubnormalDivisor",
         userKernel({1e-310, 1e-310, 1e-310, 1e-310, 1e-310, 1e-310, 1e-310, 1e-310, 1e-310}, 1e-310)},
        {"SubnormalWeightsToNormalSums",
         userKernel({1e-310, -2e-310, 3e-310, 1e-310, 4e-310, 1e-310, -1e-310, 2e-310, 1e-310}, 1e-308)},
        {"SubnormalCentreOverSmallestSubnormal", userKernel({0, 0, 0, 0, 1e-321, 0, 0, 0, 0}, kSmallestSubnormal)},
        {"LargestSubnormalDivisor", userKernel({0, 1e-310, 0, 1e-310, -1e-310, 1e-310, 0, 1e-310, 0}, kLargestSubnormal)},
        {"HugeWeights", userKernel({1e300, -1e300, 1e300, 2e300, 1e300, 2e300, 1e300, -1e300, 1e300}, 1e302)},
        {"OverflowingSums", userKernel({1e308, 1e308, 1e308, 1e308, 1e308, 1e308, 1e308, 1e308, 1e308}, 1e308)},
        {"OverflowingBothWays", userKernel({1e308, -1e308, 1e308, -1e308, 1e308, -1e308, 1e308, -1e308, 1e308}, 3)},
        {"NanWeight", userKernel({1, 1, 1, 1, kNan, 1, 1, 1, 1}, 9)},
        {"InfiniteWeights", userKernel({kInf, 0, 0, 0, 1, 0, 0, 0, -kInf}, 9)},
        {"InfiniteDivisor", userKernel({1, 2, 1, 2, 4, 2, 1, 2, 1}, kInf)},
        {"ZeroDivisor", userKernel({0, 0, -1, 0, 1, 0, 0, 0, 0}, 0.0)},
        {"NegativeZeroDivisor", userKernel({0, 0, -1, 0, 1, 0, 0, 0, 0}, -0.0)},
        {"NanDivisor", userKernel({1, 1, 1, 1, 1, 1, 1, 1, 1}, kNan)},
    };
    for (int32_t effect = 1; effect <= 9; ++effect)
        cases.push_back({"Effect", instanceWithEffect(effect)});
    return cases;
}

TEST_P(HostFloatState, FramesGiveTheDefaultBytes) {
    const HostState& host = GetParam();
    const standin::FilterServer& server = filterServer();
    const RgbImage source = randomImage(70, 6, 2024);
    for (const FrameCase& c : frameCases()) {
        SCOPED_TRACE(std::string(c.name) + " effect " + std::to_string(c.instance.effect));
        FilterInstanceHandle instance = server.create();
        std::memcpy(instance.get(), &c.instance, sizeof c.instance);
        const RgbImage expected = instance.process(source);
        FrameHost frame(source);
        FloatState after;
        frame.run([&](const FrameAccess& access) {
            after = callIn(host.state, [&] { server.handlers().process(instance.get(), &access); });
        });
        EXPECT_TRUE(frame.output() == expected) << "other bytes than in the default state";
        EXPECT_HOST_STATE_KEPT(after, host);
    }
}

// ---------------------------------------------------------------- records

// Instances whose saved reals each state would change: subnormals, reals
// of more than 24 significant bits, values at the ends of the range; and
// seeded random ones of each kind.
std::vector<FilterInstance> instancesToSave() {
    std::vector<FilterInstance> instances = {
        {{kSmallestSubnormal, -1e-320, kLargestSubnormal, 4.78649e+008, 1234565, 999999.5, 1.0 / 3, -2.5e-7, 1e308},
         1e-310,
         0},
        {{-kInf, kNan, std::numeric_limits<double>::max(), 0.1, 0.0001, 0.00001, 123.456789, 1e-10, -0.0},
         kInf,
         -5},
    };
    std::mt19937_64 random(12);
    for (int i = 0; i < 48; ++i) {
        FilterInstance instance{};
        for (double* field = instance.coefficients; field <= &instance.divisor; ++field) {
            uint64_t bits = random();
            switch (i % 4) {
                case 0: break;                                                   // anything
                case 1: bits &= 0x800FFFFFFFFFFFFFull; break;                    // subnormal
                case 2: bits = (bits & 0x800FFFFFFFFFFFFFull) | (uint64_t(1040 + bits % 32) << 52); break;  // 2^17..2^48
                case 3: bits = (bits & 0x800FFFFFFFFFFFFFull) | (uint64_t(2040 + bits % 7) << 52); break;   // near the top
            }
            *field = doubleOf(bits);
        }
        instance.effect = int32_t(random());
        instances.push_back(instance);
    }
    return instances;
}

Record recordOfText(const std::string& text) {
    Record record(128, 0);
    std::memcpy(record.data(), text.data(), std::min<size_t>(text.size(), record.size()));
    return record;
}

struct SavedRecord {
    Record bytes;
    static void writeBytes(void* context, const void* buffer, int32_t length) {
        const auto* data = static_cast<const uint8_t*>(buffer);
        static_cast<SavedRecord*>(context)->bytes.assign(data, data + (length > 0 ? length : 0));
    }
};

struct RecordToLoad {
    const Record* bytes;
    static void readBytes(void* context, void* buffer, int32_t length) {
        const Record& record = *static_cast<RecordToLoad*>(context)->bytes;
        std::memcpy(buffer, record.data(), std::min<size_t>(size_t(length > 0 ? length : 0), record.size()));
    }
};

// What the module's save writes for `fields`, in the host's state `host`.
Record saveIn(const FilterInstance& fields, const FloatState& host, FloatState* after) {
    const standin::FilterServer& server = filterServer();
    FilterInstanceHandle instance = server.create();
    std::memcpy(instance.get(), &fields, sizeof fields);
    SavedRecord saved;
    const HostSaveState state{nullptr, &saved, SavedRecord::writeBytes};
    *after = callIn(host, [&] { server.handlers().save(instance.get(), &state); });
    return saved.bytes;
}

// The fields the module's load gives a new instance from `record`.
FilterInstance loadIn(const Record& record, const FloatState& host, FloatState* after) {
    const standin::FilterServer& server = filterServer();
    FilterInstanceHandle instance = server.create();
    RecordToLoad toLoad{&record};
    const HostLoadState state{nullptr, &toLoad, RecordToLoad::readBytes};
    *after = callIn(host, [&] { server.handlers().load(instance.get(), &state); });
    FilterInstance fields;
    std::memcpy(&fields, instance.get(), sizeof fields);
    return fields;
}

std::vector<Record> recordsToLoad(const std::vector<Record>& saved) {
    std::vector<Record> records = {
        recordOfText("4.78649e+008 0 1e-310 5e-324 -2.47e-324 1e-999 1e999 -1e999 2.2250738585072011e-308 "
                     "123456789.123456789 0.1"),
        recordOfText("1.7976931348623157e308 3 1.7976931348623159e308 4.9406564584124654e-324 "
                     "2.4703282292062328e-324 9007199254740993 0.3 1e22 1e23 8.98846567431158e307 7e-10"),
        recordOfText("2.2250738585072014e-308 9 1.2345678901234567e-310 33554433 16777217.5 -0.000001 "
                     "3.0517578125e-05 4.440892098500626e-16 1e-320 6.02214076e+023 1.23457e+006"),
    };
    records.insert(records.end(), saved.begin(), saved.end());
    return records;
}

TEST_P(HostFloatState, RecordsSaveAndLoadAsByDefault) {
    const HostState& host = GetParam();
    const FloatState base = defaultState();
    FloatState after;
    std::vector<Record> expectedSaves;
    for (const FilterInstance& fields : instancesToSave()) expectedSaves.push_back(saveIn(fields, base, &after));
    // The first record as the default state saves it.
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(expectedSaves[0].data())).substr(0, 21), "1e-310 0 4.94066e-324");
    const std::vector<Record> loads = recordsToLoad(expectedSaves);
    std::vector<FilterInstance> expectedLoads;
    for (const Record& record : loads) expectedLoads.push_back(loadIn(record, base, &after));
    ASSERT_EQ(expectedLoads[0].divisor, 478649000.0);
    ASSERT_EQ(expectedLoads[0].coefficients[0], 1e-310);

    const std::vector<FilterInstance> instances = instancesToSave();
    int savesDiffering = 0, loadsDiffering = 0, statesChanged = 0;
    FloatState changed = host.state;
    auto check = [&] {
        if (after == host.state) return;
        if (statesChanged++ == 0) changed = after;
    };
    for (size_t i = 0; i < instances.size(); ++i) {
        const Record saved = saveIn(instances[i], host.state, &after);
        savesDiffering += saved != expectedSaves[i];
        check();
    }
    for (size_t i = 0; i < loads.size(); ++i) {
        const FilterInstance loaded = loadIn(loads[i], host.state, &after);
        loadsDiffering += !sameFields(loaded, expectedLoads[i]);
        check();
    }
    EXPECT_EQ(savesDiffering, 0) << "of " << instances.size() << " saves";
    EXPECT_EQ(loadsDiffering, 0) << "of " << loads.size() << " loads";
    EXPECT_EQ(statesChanged, 0) << "calls after which the host's state was not its own: it set "
                                << describe(host.state) << ", and first found " << describe(changed);
}

// ---------------------------------------------------------------- panel

struct PanelCase {
    const char* name;
    double rows[3][3];
    double divisor;
};

const PanelCase kPanelCases[] = {
    {"SubnormalDivisor", {{kSmallestSubnormal, -1e-310, kLargestSubnormal}, {1e-320, 0, -0.0}, {1, 2, 3}},
     kSmallestSubnormal},
    {"SubnormalDivisorHugeWeights", {{1e308, -kInf, kInf}, {kNan, 4.78649e+008, 16777217}, {-1e-310, 1, 1}}, 1e-310},
    {"ZeroDivisor", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, 0.0},
    {"NegativeZeroDivisor", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, -0.0},
    {"NanDivisor", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, kNan},
    {"LargestSubnormalDivisor", {{0.1, 0.2, 0.3}, {0.4, 0.5, 0.6}, {0.7, 0.8, 0.9}}, -kLargestSubnormal},
};

// The fields an accepted panel leaves in an instance, edited as `c` says,
// in the host's state `host`.
FilterInstance acceptIn(const PanelCase& c, const FloatState& host, FloatState* after) {
    const ActivateFunction activate =
        loadedModule().requireServer(standin::kInterfaceClass, standin::kServerName);
    standin::ScriptedInterfaceHost services;
    services.user.answer = 1;
    services.user.setInteger(0, 0);
    for (size_t row = 0; row < 3; ++row)
        services.user.setNumbers(row + 1, {c.rows[row][0], c.rows[row][1], c.rows[row][2]});
    services.user.setNumbers(4, {c.divisor});
    FilterInstance instance = filter::kDefaultInstance;
    int32_t result = -1;
    *after = callIn(host, [&] { result = activate(2, standin::standinGlobalLookup, &instance); });
    EXPECT_EQ(result, kActivateOk);
    return instance;
}

TEST_P(HostFloatState, AcceptedPanelValuesAreKeptAsByDefault) {
    const HostState& host = GetParam();
    const FloatState base = defaultState();
    FloatState after;
    std::vector<FilterInstance> expected;
    for (const PanelCase& c : kPanelCases) expected.push_back(acceptIn(c, base, &after));
    ASSERT_EQ(expected[0].divisor, kSmallestSubnormal);
    ASSERT_EQ(expected[2].divisor, 1.0);

    for (size_t i = 0; i < std::size(kPanelCases); ++i) {
        SCOPED_TRACE(kPanelCases[i].name);
        const FilterInstance accepted = acceptIn(kPanelCases[i], host.state, &after);
        EXPECT_TRUE(sameFields(accepted, expected[i])) << "divisor " << accepted.divisor;
        EXPECT_HOST_STATE_KEPT(after, host);
    }
}

}  // namespace
}  // namespace qor::testing
