// The one scope guard of the project: a clean-up step that runs when a scope ends, also when an exception
// leaves it.
#pragma once

#include <exception>
#include <utility>

// Runs `f` when the scope ends. A failure of `f` passes on to the caller, unless another exception is
// already on its way out of the scope: that one is what the caller must see, so the clean-up's own failure
// is then dropped. (A destructor that threw during unwinding would end the process instead.)
template <typename F> class TFinally {
public:
    explicit TFinally(F f) : f_(std::move(f)) {}
    ~TFinally() noexcept(false) {
        if (std::uncaught_exceptions() > unwinding_) {
            try {
                f_();
            } catch (...) {
            }
        } else {
            f_();
        }
    }
    TFinally(const TFinally&) = delete;
    TFinally& operator=(const TFinally&) = delete;

private:
    F f_;
    // Exceptions already in flight when the guard was made (a guard inside a catch handler or a
    // destructor that runs during unwinding must still pass its own failure on).
    int unwinding_ = std::uncaught_exceptions();
};
