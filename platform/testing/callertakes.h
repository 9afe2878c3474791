// Compile-time checks that a function converts to the pointer type its
// caller uses. On a 32-bit x86 device the calling convention is part of a
// function pointer's type, so CALLER_TAKES fails to compile when a function
// is declared with another convention or another signature than the caller
// expects. Header only, for units of the 32-bit build.
#pragma once

namespace testing_support {

template <typename Pfn>
constexpr bool CallerTakes(Pfn pfn)
{
    return pfn != nullptr;
}

}  // namespace testing_support

#define CALLER_TAKES(pfn, name) \
    static_assert(testing_support::CallerTakes<pfn>(&name), #name " as its caller calls it")
