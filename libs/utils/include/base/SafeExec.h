#pragma once

#include <memory>
#include <type_traits>

namespace base {

using SafeExecRoutine = void (*)(void*);

// Runs routine(argument); an escaping exception becomes one error record built from `context`
// (its "%0%" receives the exception's text) and is stopped there. Returns true when the
// routine returned normally. Never throws.
bool SafeExec(SafeExecRoutine routine, void* argument, const char* context, const wchar_t* wideContext) noexcept;

// The same for any callable, named or temporary.
template <class F>
bool SafeExec(F&& func, const char* context, const wchar_t* wideContext) noexcept
{
    using Callable = std::remove_reference_t<F>;
    void* target = const_cast<std::remove_const_t<Callable>*>(std::addressof(func));
    return SafeExec([](void* f) { (*static_cast<Callable*>(f))(); }, target, context, wideContext);
}

} // namespace base
