// save and load of the settings record, on the real text form and the
// record reader. The buffers are fixed arrays on the stack: nothing here
// allocates, and nothing is read or written outside the record.
#include "persist/settings_record.h"

#include <charconv>
#include <cstring>

#include "persist/real_format.h"
#include "persist/record_reader.h"

namespace qor::persist {

namespace {

using filter::FilterInstance;

// Appends texts to the record until its 128th byte is written, then cuts:
// the field being written ends there and nothing after it is written.
class RecordWriter {
public:
    explicit RecordWriter(RecordBytes& record) noexcept : record_(record) {}

    void append(const char* text, int length) noexcept {
        const int room = kRecordSize - used_;
        const int n = length < room ? length : room;
        std::memcpy(record_ + used_, text, size_t(n));
        used_ += n;
    }
    void appendReal(double value) noexcept {
        char text[kMaxRealText];
        append(text, formatReal(value, text));
    }
    void appendInteger(int32_t value) noexcept {
        char text[12];  // "-2147483648"
        const auto result = std::to_chars(text, text + sizeof text, value);
        append(text, int(result.ptr - text));
    }
    void appendSeparator() noexcept { append(" ", 1); }

private:
    RecordBytes& record_;
    int used_ = 0;
};

}  // namespace

void writeRecord(const FilterInstance& instance, RecordBytes& record) noexcept {
    std::memset(record, 0, sizeof record);
    RecordWriter writer(record);
    writer.appendReal(instance.divisor);
    writer.appendSeparator();
    writer.appendInteger(instance.effect);
    for (double coefficient : instance.coefficients) {
        writer.appendSeparator();
        writer.appendReal(coefficient);
    }
}

int readRecord(FilterInstance& instance, const RecordBytes& record) noexcept {
    const char* text = reinterpret_cast<const char*>(record);
    RecordReader reader(text, text + kRecordSize);
    int stored = 0;
    for (; stored < kRecordFields; ++stored) {
        // One character separates each field from the one before it.
        if (stored > 0) reader.skipOne();
        const bool read = stored == 0   ? reader.readReal(instance.divisor)
                          : stored == 1 ? reader.readInteger(instance.effect)
                                        : reader.readReal(instance.coefficients[stored - 2]);
        if (!read) break;
    }
    // A read that stores and stops (a "-" with no digit) ends the loop
    // through the next read, which does nothing once the reader has stopped.
    return stored;
}

void saveSettings(const FilterInstance& instance, const HostSaveState& state) {
    RecordBytes record;
    writeRecord(instance, record);
    state.writeBytes(state.context, record, kRecordSize);
}

void loadSettings(FilterInstance& instance, const HostLoadState& state) {
    // Cleared first: a host that delivers fewer than 128 bytes leaves zero
    // bytes after them, never what the stack held before.
    RecordBytes record = {};
    state.readBytes(state.context, record, kRecordSize);
    readRecord(instance, record);
}

}  // namespace qor::persist
