#pragma once

namespace base {

using SafeExecRoutine = void (*)(void*);

// Runs routine(argument); an escaping exception becomes one error record built from `context`
// (its "%0%" receives the exception's text) and is stopped there. Returns true when the
// routine returned normally. Never throws.
bool SafeExec(SafeExecRoutine routine, void* argument, const char* context, const wchar_t* wideContext) noexcept;

// The same for any callable.
template <class F>
bool SafeExec(F&& func, const char* context, const wchar_t* wideContext) noexcept
{
    return SafeExec([](void* f) { (*static_cast<F*>(f))(); }, &func, context, wideContext);
}

} // namespace base
