// Binds a stand-in service object to the thread that made it.
//
// The host's C operations carry no context, so each stand-in service finds
// "itself" through a per-thread pointer: the most recently made object of
// the type on this thread serves the calls, and the one it hid serves them
// again once it goes. Objects must therefore end in the reverse order of
// their making, on the thread that made them (scoped objects do).
#pragma once

namespace qor::standin {

template <class Service>
class ThreadBinding {
public:
    ThreadBinding(const ThreadBinding&) = delete;
    ThreadBinding& operator=(const ThreadBinding&) = delete;

    // The object that serves calls on this thread, or null.
    static Service* current() { return current_; }

protected:
    explicit ThreadBinding(Service* self) : outer_(current_) { current_ = self; }
    ~ThreadBinding() { current_ = outer_; }

private:
    static inline thread_local Service* current_ = nullptr;
    Service* outer_;
};

}  // namespace qor::standin
