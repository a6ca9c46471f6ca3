// The stack the module needs on the host's thread, measured on a painted
// stack: `process` within 16 KiB on every line path the build has, for every
// kind of kernel; `load`, `save` and the options panel within 4 KiB each.
//
// The host's side of each call is as lean as a host can be (line pointers
// into planes, a putPixel that keeps the last pixel, a panel service of
// fixed records), so the figures are the module's own, plus a few bytes of
// those callbacks. The entry points are measured through the loaded module
// file, their floating-point guard included; the line paths, which only
// tests can force, through the engine, which is the same code.
//
// AddressSanitizer puts every local between poisoned margins, so its frames
// say nothing about the real ones: the asan build skips these tests, and so
// does a run under valgrind, whose memcheck calls the scan of the painted
// stack below the stack pointer an error.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "filter/filter_instance.h"
#include "filter/process.h"
#include "tests/reliability/stack_probe.h"
#include "tests/support/frames.h"
#include "tests/support/loaded_module.h"
#include "tests/support/instrumentation.h"

namespace qor::testing {
namespace {

using filter::FilterInstance;
using filter::LinePath;

constexpr size_t kProcessBudget = 16 * 1024;
constexpr size_t kRecordBudget = 4 * 1024;
constexpr size_t kPanelBudget = 4 * 1024;

#if defined(QOR_UNDER_ASAN)
#define SKIP_WHERE_SANITIZED() GTEST_SKIP() << "AddressSanitizer's frames are not the module's"
#else
#define SKIP_WHERE_SANITIZED()                                                            \
    if (QOR_UNDER_VALGRIND()) GTEST_SKIP() << "memcheck calls the scan below the stack " \
                                              "pointer invalid reads"
#endif

// Prints the figure, for README's table, and holds it to the budget.
void expectWithin(size_t used, size_t budget, const std::string& what) {
    std::printf("stack: %-40s %6zu bytes\n", what.c_str(), used);
    EXPECT_LE(used, budget) << what;
}

// Every LinePath: they are numbered from kFastest = 0 without gaps, and
// linePathName, whose switch the compiler holds to every enumerator, names
// each; the first number it gives the fallback name ends the list. A path
// added later is measured without a change here.
std::vector<LinePath> everyLinePath() {
    static_assert(int(LinePath::kFastest) == 0);
    std::vector<LinePath> paths{LinePath::kFastest};
    for (int i = 1; std::string_view(linePathName(LinePath(i))) != linePathName(LinePath::kFastest); ++i)
        paths.push_back(LinePath(i));
    return paths;
}

// A kernel of each kind the dispatch tells apart: the presets (integer
// lanes), the median, and user kernels for the integer, float and double
// lanes, with and without the true division, and not finite.
std::vector<std::pair<std::string, FilterInstance>> everyKindOfKernel() {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<std::pair<std::string, FilterInstance>> kernels;
    for (int32_t effect = 1; effect <= 9; ++effect) kernels.push_back({"effect " + std::to_string(effect), instanceWithEffect(effect)});
    kernels.push_back({"user whole", userKernel({1, 2, 1, 2, 4, 2, 1, 2, 1}, 4)});
    kernels.push_back({"user fractional", userKernel({0.1, -0.35, 0.2, 0.45, 1.3, -0.15, 0.05, 0.3, -0.2}, 0.7)});
    kernels.push_back({"user huge", userKernel({1e300, -1e300, 1e300, 2e300, 1e300, 2e300, 1e300, -1e300, 1e300}, 1e302)});
    kernels.push_back({"user dividing", userKernel({1, 1, 1, 1, 1, 1, 1, 1, 1}, 3.3)});
    kernels.push_back({"user infinite", userKernel({inf, 0, 0, 0, 1, 0, 0, 0, -inf}, 9)});
    return kernels;
}

// ---------------------------------------------------------------- a lean host

// Three lines of a frame wide enough for whole tiles and every vector block;
// putPixel keeps only the last pixel.
class LeanFrame {
public:
    static constexpr int32_t kWidth = 2053;
    static constexpr int32_t kHeight = 3;

    LeanFrame() {
        const RgbImage source = randomImage(kWidth, kHeight, 77);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int c = 0; c < 3; ++c)
                for (int32_t x = 0; x < kWidth; ++x) planes_[y][c][x] = source.at(x, y)[c];
        bound = this;
        access_.width = kWidth;
        access_.height = kHeight;
        access_.fetchLine = fetchLine;
        access_.putPixel = putPixel;
    }
    ~LeanFrame() { bound = nullptr; }

    const FrameAccess& access() const { return access_; }

private:
    static const uint8_t* fetchLine(int32_t type, int32_t line) {
        return bound->planes_[line][type - kRedChannel];
    }
    static void putPixel(int32_t, int32_t, const uint8_t* rgb) { std::memcpy(bound->last_, rgb, 3); }

    static inline LeanFrame* bound = nullptr;
    uint8_t planes_[kHeight][3][kWidth];
    uint8_t last_[3] = {};
    FrameAccess access_{};
};

// The panel services as fixed records: five controls that hand back what
// they were given, and a user who accepts at once.
namespace lean_panel {

void getValue(PanelControl* control, int32_t, ControlValue* value);
void setValue(PanelControl* control, int32_t, ControlValue* value);

ControlValue values[5];
PanelControl controls[5] = {{nullptr, getValue, setValue}, {nullptr, getValue, setValue}, {nullptr, getValue, setValue},
                            {nullptr, getValue, setValue}, {nullptr, getValue, setValue}};
int added = 0;

void getValue(PanelControl* control, int32_t, ControlValue* value) {
    std::memcpy(value, &values[control - controls], sizeof *value);
}
void setValue(PanelControl* control, int32_t, ControlValue* value) {
    std::memcpy(&values[control - controls], value, sizeof *value);
}
PanelHandle create(const char*, void*) {
    added = 0;
    return &added;
}
void destroy(PanelHandle) {}
int32_t open(PanelHandle, int32_t) { return 1; }
PanelControl* add(PanelHandle, const char*, ControlDescription*, const char*) { return &controls[added++ % 5]; }
PanelControl* next(PanelHandle, PanelControl* after) {
    if (!after) return &controls[0];
    return after - controls < 4 ? after + 1 : nullptr;
}
void showError(const char*, const char*) {}

const PanelService service = {create, destroy, open, {}, add, next};
const MessageService messages = {nullptr, showError};

void* lookup(const char* name, int32_t) {
    if (std::string_view(name) == "Info Messages") return const_cast<MessageService*>(&messages);
    if (std::string_view(name) == "LWPanelServices") return const_cast<PanelService*>(&service);
    return nullptr;
}

}  // namespace lean_panel

// ---------------------------------------------------------------- the budgets

// Writes every byte of an 8 KiB frame: the probe must see at least that.
[[gnu::noinline]] void useEightKiB() {
    volatile uint8_t bytes[8192];
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = uint8_t(i);
}

TEST(StackBudget, TheProbeSeesAKnownDepth) {
    SKIP_WHERE_SANITIZED();
    auto call = [] { useEightKiB(); };
    const size_t used = stackUsedBy(call);
    EXPECT_GE(used, 8192u);
    EXPECT_LT(used, 8192u + 512u);
}

TEST(StackBudget, ProcessOnEveryLinePathAndKernel) {
    SKIP_WHERE_SANITIZED();
    LeanFrame frame;
    for (LinePath path : everyLinePath()) {
        if (!filter::linePathAvailable(path)) {
            std::printf("stack: %s path not available on this CPU\n", linePathName(path));
            continue;
        }
        for (const auto& [name, instance] : everyKindOfKernel()) {
            auto call = [&] { filter::process(instance, frame.access(), path); };
            expectWithin(stackUsedBy(call), kProcessBudget, std::string("process ") + linePathName(path) + ", " + name);
        }
    }
}

TEST(StackBudget, EntryPointsOfTheLoadedModule) {
    SKIP_WHERE_SANITIZED();
    const standin::FilterServer& server = filterServer();
    const HandlerTable& handlers = server.handlers();
    standin::FilterInstanceHandle instance = server.create();

    LeanFrame frame;
    for (const auto& [name, fields] : everyKindOfKernel()) {
        std::memcpy(instance.get(), &fields, sizeof fields);
        auto call = [&] { handlers.process(instance.get(), &frame.access()); };
        expectWithin(stackUsedBy(call), kProcessBudget, "module process, " + name);
    }

    // Every field of the longest text, so save writes a full record and
    // load reads every field back.
    const FilterInstance longest = {{-1.23457e-100, -2.34567e-200, -3.45678e-300, -4.56789e-100, -5.67891e-200,
                                     -6.78912e-300, -7.89123e-100, -8.91234e-200, -9.12345e-300},
                                    -1.11111e-111,
                                    -2147483647};
    std::memcpy(instance.get(), &longest, sizeof longest);
    uint8_t record[128] = {};
    const HostSaveState saveState{nullptr, record, [](void* context, const void* buffer, int32_t length) {
                                      std::memcpy(context, buffer, size_t(length));
                                  }};
    auto save = [&] { handlers.save(instance.get(), &saveState); };
    expectWithin(stackUsedBy(save), kRecordBudget, "module save");
    ASSERT_NE(record[0], 0) << "save wrote nothing";

    const HostLoadState loadState{nullptr, record, [](void* context, void* buffer, int32_t length) {
                                      std::memcpy(buffer, context, size_t(length));
                                  }};
    auto load = [&] { handlers.load(instance.get(), &loadState); };
    expectWithin(stackUsedBy(load), kRecordBudget, "module load");

    const ActivateFunction activate = loadedModule().requireServer(standin::kInterfaceClass, standin::kServerName);
    FilterInstance edited = filter::kDefaultInstance;
    int32_t result = -1;
    auto panel = [&] { result = activate(2, lean_panel::lookup, &edited); };
    expectWithin(stackUsedBy(panel), kPanelBudget, "module options panel");
    EXPECT_EQ(result, kActivateOk);
}

}  // namespace
}  // namespace qor::testing
