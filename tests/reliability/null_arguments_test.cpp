// A host that hands an operation a null instance, state or frame gets the
// operation's plain result and no crash, as destroy of null does nothing.
#include <gtest/gtest.h>

#include "tests/reliability/loaded_filter.h"
#include "tests/support/frames.h"

namespace qor::testing {
namespace {

using filter::FilterInstance;

TEST(NullArguments, EveryInstanceOperationTakesNullAndChangesNothing) {
    const HandlerTable& table = filterServer().handlers();
    standin::FilterInstanceHandle a = filterServer().create();
    auto& fields = *static_cast<FilterInstance*>(a.get());
    fields = userKernel({1, 2, 3, 4, 5, 6, 7, 8, 9}, -3);
    const FilterInstance before = fields;

    // Records that would show any use: a state whose functions fail the test.
    const HostLoadState load{nullptr, nullptr, [](void*, void*, int32_t) { ADD_FAILURE() << "read"; }};
    const HostSaveState save{nullptr, nullptr, [](void*, const void*, int32_t) { ADD_FAILURE() << "write"; }};
    FrameAccess frame{};
    frame.width = frame.height = 4;
    frame.fetchLine = [](int32_t, int32_t) -> const uint8_t* {
        ADD_FAILURE() << "fetchLine";
        return nullptr;
    };

    EXPECT_EQ(table.copy(nullptr, a.get()), 0);
    EXPECT_EQ(table.copy(a.get(), nullptr), 0);
    EXPECT_EQ(table.load(nullptr, &load), 0);
    EXPECT_EQ(table.load(a.get(), nullptr), 0);
    EXPECT_EQ(table.save(nullptr, &save), 0);
    EXPECT_EQ(table.save(a.get(), nullptr), 0);
    table.process(nullptr, &frame);
    table.process(a.get(), nullptr);
    table.destroy(nullptr);
    EXPECT_TRUE(sameFields(fields, before));
}

}  // namespace
}  // namespace qor::testing
