// The settings record through the loaded module file, as the host calls it:
// save and load behind their HandlerTable slots, one host call each, with the
// host's context handed back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "filter/filter_instance.h"
#include "standin/filter_server.h"
#include "standin/module_loader.h"
#include "tests/persist/record_support.h"
#include "tests/support/frames.h"
#include "tests/support/loaded_module.h"

namespace qor::standin {
namespace {

using filter::FilterInstance;
using testing::Record;
using testing::recordOf;

using testing::fieldsOf;

// A host that records each writeBytes and readBytes call.
struct RecordingHost {
    struct Call {
        void* context;
        int32_t length;
    };
    std::vector<Call> calls;
    Record written{};
    std::string toDeliver;

    // Static, so that it fits a plain function pointer. The host object comes back through
    // `context`, which the tests set to its address in the state struct.
    static void writeBytes(void* context, const void* buffer, int32_t length) {
        auto* host = static_cast<RecordingHost*>(context);
        host->calls.push_back({context, length});
        // Copies only when the length is the full 128, which keeps the copy inside `written`.
        // After any other length `written` keeps its earlier bytes, while the call itself is still
        // recorded.
        if (length == int32_t(host->written.size())) std::memcpy(host->written.data(), buffer, host->written.size());
    }
    bool bufferWasClear = false;

    // Delivers only the bytes of `toDeliver`, however many were asked for.
    static void readBytes(void* context, void* buffer, int32_t length) {
        auto* host = static_cast<RecordingHost*>(context);
        host->calls.push_back({context, length});
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        // Must look at the buffer before the copy below changes it. The length test is needed
        // because all_of is true for an empty range, which would count as clear.
        host->bufferWasClear = length > 0 && std::all_of(bytes, bytes + length, [](uint8_t b) { return b == 0; });
        std::memcpy(buffer, host->toDeliver.data(), std::min(host->toDeliver.size(), size_t(length)));
    }
};

TEST(SettingsThroughModule, SaveWritesAllHundredTwentyEightBytesInOneCall) {
    FilterServer server(testing::loadedModule());
    FilterInstanceHandle handle = server.create();
    RecordingHost host;
    const HostSaveState state{nullptr, &host, RecordingHost::writeBytes};
    // A copy, not a reference, so the last check can show that saving left the instance's fields
    // alone.
    const FilterInstance before = fieldsOf(handle);
    EXPECT_EQ(server.handlers().save(handle.get(), &state), 0);
    // Stops the test here if there was no call, since calls[0] is read next.
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].context, &host);
    EXPECT_EQ(host.calls[0].length, 128);
    // Compares all 128 bytes: the 21 characters of the text and the 107 zero bytes after them.
    EXPECT_EQ(host.written, recordOf("9 0 0 0 0 0 0 0 0 0 0"));
    EXPECT_TRUE(testing::sameFields(fieldsOf(handle), before));
}

TEST(SettingsThroughModule, LoadReadsOnceAndStoresWhatItRead) {
    FilterServer server(testing::loadedModule());
    FilterInstanceHandle handle = server.create();
    RecordingHost host;
    // The host hands over just these characters and no zero byte, so the end of the text depends
    // on what the buffer held before the read.
    host.toDeliver = "0.333333 5 1.23457e+006 1e-005 -2.5 100000 1e+006 0.0001 123.457 1e-010 -0.5";
    const HostLoadState state{nullptr, &host, RecordingHost::readBytes};
    EXPECT_EQ(server.handlers().load(handle.get(), &state), 0);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].context, &host);
    EXPECT_EQ(host.calls[0].length, 128);
    const FilterInstance& f = fieldsOf(handle);
    // Exact comparison is meant: the text holds six digits, so the field must be the double
    // nearest 0.333333, not 1.0 / 3.
    EXPECT_EQ(f.divisor, 0.333333);
    EXPECT_EQ(f.effect, 5);
    const double expected[9] = {1.23457e6, 1e-5, -2.5, 1e5, 1e6, 1e-4, 123.457, 1e-10, -0.5};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(f.coefficients[i], expected[i]) << i;
}

// Fills the stack below the caller with the text of a record, so that a
// buffer the module did not clear would hold it.
[[gnu::noinline]] void paintStack() {
    // Volatile, so that the stores are kept although nothing reads the array. The frame is gone
    // when the function returns, and the next call runs over the same stack.
    volatile char area[16384];
    const char pattern[] = " 1 1 1 1 1 1 1 1 1 1";
    // Leaves out the pattern's own zero byte, so the painted area holds none. Stale bytes after "2
    // 3" would then read as "2 31 1" or "2 3 1 1", changing the effect or the coefficients.
    for (size_t i = 0; i < sizeof area; ++i) area[i] = pattern[i % (sizeof pattern - 1)];
}

TEST(SettingsThroughModule, AShortReadIsPaddedWithZeroBytesNotStaleMemory) {
    FilterServer server(testing::loadedModule());
    FilterInstanceHandle handle = server.create();
    fieldsOf(handle) = testing::sentinelInstance();
    RecordingHost host;
    host.toDeliver = "2 3";
    const HostLoadState state{nullptr, &host, RecordingHost::readBytes};
    // Has to come directly before the load, as any call in between could overwrite the painted
    // stack.
    paintStack();
    EXPECT_EQ(server.handlers().load(handle.get(), &state), 0);
    // Checks the buffer itself, whatever the stack held. The field comparison below checks the
    // outcome: after "2 3" the zero bytes end the reading, and all nine coefficients keep the
    // sentinel's values.
    EXPECT_TRUE(host.bufferWasClear);
    FilterInstance expected = testing::sentinelInstance();
    expected.divisor = 2;
    expected.effect = 3;
    EXPECT_TRUE(testing::sameFields(fieldsOf(handle), expected));
}

TEST(SettingsThroughModule, EveryLoadReturnsZeroAndBreaksOffWhereReadingStops) {
    FilterServer server(testing::loadedModule());
    FilterInstanceHandle handle = server.create();
    for (const char* text : {"", "9 x 1 1 1 1 1 1 1 1 1", "\x01\x02\xff", "-e+ 0x 08"}) {
        SCOPED_TRACE(text);
        // Set anew for each text, so a coefficient changed by one load cannot affect the check of
        // the next.
        fieldsOf(handle) = testing::sentinelInstance();
        RecordingHost host;
        host.toDeliver = text;
        const HostLoadState state{nullptr, &host, RecordingHost::readBytes};
        EXPECT_EQ(server.handlers().load(handle.get(), &state), 0);
        // Only the coefficients are compared, because the fields before the stop may well be
        // stored: "9 x 1 ..." sets the divisor to 9 and the effect to 0, then ends.
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(fieldsOf(handle).coefficients[i], testing::sentinelInstance().coefficients[i]);
    }
}

TEST(SettingsThroughModule, SavedRecordsLoadIntoAnotherInstance) {
    FilterServer server(testing::loadedModule());
    FilterInstanceHandle from = server.create(), to = server.create();
    // Each value is exact within six digits and the whole text is far below 128 characters, so the
    // fields must come back equal. A divisor of 1.0 / 3 would return as 0.333333 and fail.
    fieldsOf(from) = testing::userKernel({0.5, -1, 0.25, 2, 1.5, -0.75, 1, 0.125, -2}, 1.75);
    // Differs from the effect 0 a new instance starts with, so a load that skipped the effect
    // would show.
    fieldsOf(from).effect = 7;
    const SettingsBytes record = from.save();
    to.load(record);
    EXPECT_TRUE(testing::sameFields(fieldsOf(to), fieldsOf(from)));
    EXPECT_EQ(to.save(), record);
}

}  // namespace
}  // namespace qor::standin
