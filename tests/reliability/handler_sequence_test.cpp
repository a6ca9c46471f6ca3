// Every handler operation of the loaded module, called in a seeded random
// order over many live instances, as a host might over a long session:
// create, destroy (null included), copy between live instances and onto
// itself, load of random and of well-formed records, save, process of small
// frames, flags and description.
//
// A model holds the fields each live instance must have. After every
// operation every live instance is compared with it, so a write into the
// wrong instance, or state carried from one call to another, shows at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/loaded_module.h"
#include "tests/support/frames.h"

namespace qor::testing {
namespace {

using filter::FilterInstance;
using standin::FilterInstanceHandle;

// Every writeBytes call of one save, as the host would store it.
struct SaveRecorder {
    std::vector<std::vector<uint8_t>> writes;
    static void writeBytes(void* context, const void* buffer, int32_t length) {
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        static_cast<SaveRecorder*>(context)->writes.emplace_back(bytes, bytes + (length > 0 ? length : 0));
    }
};

std::vector<std::vector<uint8_t>> saveOf(const FilterInstanceHandle& handle) {
    SaveRecorder recorder;
    const HostSaveState state{nullptr, &recorder, SaveRecorder::writeBytes};
    EXPECT_EQ(handle.handlers().save(handle.get(), &state), 0);
    return recorder.writes;
}

// Either 128 random bytes, or eleven numbers as text in the record's layout,
// or a record cut short.
std::vector<uint8_t> randomRecord(std::mt19937& random) {
    std::vector<uint8_t> record(128, 0);
    switch (random() % 3) {
        case 0:
            for (uint8_t& b : record) b = uint8_t(random());
            break;
        case 1: {
            std::uniform_real_distribution<double> value(-1000.0, 1000.0);
            std::string text = std::to_string(value(random)) + " " + std::to_string(int32_t(random() % 14) - 2);
            for (int i = 0; i < 9; ++i) text += " " + std::to_string(value(random));
            std::memcpy(record.data(), text.data(), std::min<size_t>(text.size(), 128));
            break;
        }
        default:
            record.resize(random() % 128);
            for (uint8_t& b : record) b = uint8_t("0123456789 .-e"[random() % 14]);
    }
    return record;
}

struct Live {
    FilterInstanceHandle handle;
    FilterInstance model;
};

TEST(HandlerSequence, RandomOperationsOverManyInstancesKeepEveryInstanceApart) {
    const standin::FilterServer& server = filterServer();
    const HandlerTable& table = server.handlers();
    const char* const description = table.description();
    ASSERT_STREQ(description, "Qor Image Processor");

    std::mt19937 random(20240611);
    std::vector<Live> live;
    constexpr int kSteps = 3000;
    constexpr size_t kMaxLive = 40;
    for (int step = 0; step < kSteps; ++step) {
        const unsigned op = random() % 9;
        SCOPED_TRACE(::testing::Message() << "step " << step << ", operation " << op << ", "
                                          << live.size() << " live");
        auto pick = [&]() -> Live& { return live[random() % live.size()]; };
        if (live.empty() || (op == 0 && live.size() < kMaxLive)) {
            live.push_back({server.create(), filter::kDefaultInstance});
        } else if (op == 1) {
            // The handle's destructor calls the module's destroy.
            live.erase(live.begin() + std::ptrdiff_t(random() % live.size()));
            table.destroy(nullptr);
        } else if (op == 2) {
            Live& from = pick();
            Live& to = pick();  // sometimes the same instance
            EXPECT_EQ(to.handle.copyFrom(from.handle), 0);
            to.model = from.model;
            EXPECT_EQ(saveOf(to.handle), saveOf(from.handle));
        } else if (op == 3) {
            // What a record loads is the record's business (one that breaks
            // off keeps the fields after the break); the same record on the
            // same fields must load the same, whatever was loaded before.
            Live& target = pick();
            const std::vector<uint8_t> record = randomRecord(random);
            FilterInstanceHandle twin = server.create();
            twin.copyFrom(target.handle);
            target.handle.load(record);
            twin.load(record);
            EXPECT_TRUE(sameFields(fieldsOf(target.handle), fieldsOf(twin)));
            target.model = fieldsOf(target.handle);
        } else if (op == 4) {
            const Live& source = pick();
            const auto writes = saveOf(source.handle);
            ASSERT_EQ(writes.size(), 1u);
            EXPECT_EQ(writes[0].size(), 128u);
            EXPECT_EQ(saveOf(source.handle), writes);
        } else if (op == 5) {
            const Live& source = pick();
            const int32_t w = int32_t(random() % 9), h = int32_t(random() % 9);
            const RgbImage image = randomImage(w, h, random());
            FrameHost frame(image, {.monitor = bool(random() % 2)});
            source.handle.process(frame);
            EXPECT_TRUE(frame.violations().empty());
            EXPECT_EQ(frame.pixelsWritten(), int64_t(w) * h);
            EXPECT_EQ(frame.output(), filtered(image, source.model));
        } else if (op == 6) {
            EXPECT_EQ(table.flags(), 0);
        } else if (op == 7) {
            EXPECT_EQ(table.description(), description);
            EXPECT_STREQ(table.description(), "Qor Image Processor");
        } else {
            // A new instance made as a copy of a live one, as a host
            // duplicates a filter.
            Live& from = pick();
            Live copy{server.create(), from.model};
            EXPECT_EQ(copy.handle.copyFrom(from.handle), 0);
            if (live.size() < kMaxLive) live.push_back(std::move(copy));
        }
        for (const Live& l : live) ASSERT_TRUE(sameFields(fieldsOf(l.handle), l.model));
    }
}

}  // namespace
}  // namespace qor::testing
