/*
 * Its static callback gets no context argument, so it reaches the host's message list through the
 * thread binding.
 */
#include "standin/message_service.h"

namespace qor::standin {

MessageHost::MessageHost() : ThreadBinding(this) { record_.showError = showError; }

void MessageHost::showError(const char* line1, const char* line2) {
    MessageHost* host = current();
    if (!host) return;
    host->errors_.push_back({line1 ? line1 : "", line2 ? line2 : ""});
}

}  // namespace qor::standin
