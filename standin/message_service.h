// The stand-in host's "Info Messages" service: a MessageService record whose
// showError keeps every message it is given, in order.
//
// Like the other stand-in services it binds itself to the thread that makes
// it (see thread_binding.h); a showError with no host bound is dropped.
#pragma once

#include <string>
#include <vector>

#include "interface/host_records.h"
#include "standin/thread_binding.h"

namespace qor::standin {

// One showError call: its two lines as given (a null text is kept as "").
struct ShownMessage {
    std::string line1;
    std::string line2;
    bool operator==(const ShownMessage&) const = default;
};

class MessageHost : public ThreadBinding<MessageHost> {
public:
    MessageHost();

    // The record to offer as "Info Messages"; valid while the host lives.
    MessageService* record() { return &record_; }
    // Every message shown so far, in order.
    const std::vector<ShownMessage>& errors() const { return errors_; }

private:
    static void showError(const char* line1, const char* line2);

    MessageService record_{};
    std::vector<ShownMessage> errors_;
};

}  // namespace qor::standin
