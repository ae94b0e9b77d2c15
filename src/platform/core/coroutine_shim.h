#pragma once
// The coroutine names of the standard library, on both toolchains: the desktop's <coroutine>,
// and the browser toolchain's libc++, which still has them only under std::experimental.
#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif
