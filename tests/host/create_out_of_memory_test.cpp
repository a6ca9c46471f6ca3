// `create` when no memory can be had: the host gets null, not a crash or an
// exception across the boundary. The nothrow allocation is replaced here so
// the module's code (linked statically into this program) can be refused.
#include <gtest/gtest.h>

#include <new>

#include "host/handlers.h"

namespace {
bool refuseNothrowNew = false;
}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (refuseNothrowNew) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace qor::host {
namespace {

TEST(Create, GivesNullWhenMemoryCannotBeHad) {
    refuseNothrowNew = true;
    void* instance = createInstance();
    refuseNothrowNew = false;
    EXPECT_EQ(instance, nullptr);
    // And destroying what it gave is harmless.
    destroyInstance(instance);
    void* real = createInstance();
    EXPECT_NE(real, nullptr);
    destroyInstance(real);
}

}  // namespace
}  // namespace qor::host
