#pragma once

// Small helpers for the table-driven record readers and writers.

#include "state/value_read.h"

#include <utility>

namespace ombrix {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Stores a successful read in `into`; hands a failure on.
template <class T, class U>
ReadResult<void> assign_read(T& into, ReadResult<U> read)
{
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    into = std::move(*read);
    return {};
}

} // namespace ombrix
