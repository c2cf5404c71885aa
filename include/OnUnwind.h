// Releases what a host call left held when a later host call throws (a failed
// allocation inside the host): the entry point turns the exception into an
// error, and without this the stream, effect or audio window would stay with
// the effect until it is unloaded. The normal way out releases explicitly,
// with its errors, and marks each thing released once its release returned
// (a release that throws is tried again here); the guard then finds nothing
// left. On the way out by an exception a failing release is ignored: the
// first failure is already on its way.
#pragma once

#include <utility>

template <class F>
class OnUnwind {
public:
    explicit OnUnwind(F release) : release_(std::move(release)) {}
    ~OnUnwind() {
        try {
            release_();
        } catch (...) {}
    }
    OnUnwind(const OnUnwind&) = delete;
    OnUnwind& operator=(const OnUnwind&) = delete;

private:
    F release_;
};
