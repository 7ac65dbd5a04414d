/*
 * Loads the DeckLink API library lazily from a configurable path and hands out its creator
 * functions. Each binding holds one set of entry points, resolved once by std::call_once on first
 * use. Rebind makes a current and a legacy binding together, and changing the path makes fresh
 * ones so that the next use opens the library again. The creators return null whenever the library
 * or a symbol cannot be found.
 */
#include "decklink/DeckLinkApiBinding.h"
#include "decklink/DeckLinkApiBindingTesting.h"

#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace decklink {
namespace {

// One load of the library: its entry points, resolved on first use.
struct SBinding {
    std::once_flag once;
    CreateDeckLinkIteratorFunc iterator = nullptr;
    CreateDeckLinkAPIInformationFunc information = nullptr;
    CreateDeckLinkDiscoveryFunc discovery = nullptr;
};

// The older enumeration has a load of its own.
struct SLegacyBinding {
    std::once_flag once;
    CreateDeckLinkIteratorV8Func iterator = nullptr;
};

std::mutex g_PathMutex;
std::string g_Path = kDefaultApiLibraryPath;
// Every binding made stays until the process ends: a creator may still be reading an earlier one.
std::vector<std::unique_ptr<SBinding>> g_Bindings;
std::vector<std::unique_ptr<SLegacyBinding>> g_LegacyBindings;
SBinding* g_Binding = nullptr;
SLegacyBinding* g_LegacyBinding = nullptr;

// Must run with g_PathMutex held, as both callers do; the earlier bindings stay in the vectors and
// only the current pointers move.
void Rebind()
{
    g_Bindings.push_back(std::make_unique<SBinding>());
    g_LegacyBindings.push_back(std::make_unique<SLegacyBinding>());
    g_Binding = g_Bindings.back().get();
    g_LegacyBinding = g_LegacyBindings.back().get();
}

std::string CurrentPath()
{
    std::lock_guard<std::mutex> lock(g_PathMutex);
    return g_Path;
}

// The path is read when a binding resolves, under its own lock of g_PathMutex.
void* OpenLibrary() { return dlopen(CurrentPath().c_str(), RTLD_NOW | RTLD_LOCAL); }

template <class F>
F Resolve(void* library, const char* name)
{
    // A library that failed to open, or a missing symbol, leaves that entry point null.
    return library ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
}

// The current binding of one kind, resolved on its first use.
template <class Binding>
Binding& Load(Binding*& current, void (*resolve)(Binding&))
{
    Binding* binding;
    {
        std::lock_guard<std::mutex> lock(g_PathMutex);
        if (!current)
            Rebind();
        binding = current;
    }
    // call_once runs outside g_PathMutex because the resolver's OpenLibrary locks that mutex
    // again, and std::mutex is not recursive. Threads that picked the same binding wait for one
    // resolution.
    std::call_once(binding->once, [binding, resolve] { resolve(*binding); });
    return *binding;
}

SBinding& Binding()
{
    return Load<SBinding>(g_Binding, [](SBinding& binding) {
        void* library = OpenLibrary();
        binding.iterator = Resolve<CreateDeckLinkIteratorFunc>(library, "CreateDeckLinkIteratorInstance_0002");
        binding.information =
            Resolve<CreateDeckLinkAPIInformationFunc>(library, "CreateDeckLinkAPIInformationInstance_0001");
        binding.discovery = Resolve<CreateDeckLinkDiscoveryFunc>(library, "CreateDeckLinkDiscoveryInstance_0001");
    });
}

SLegacyBinding& LegacyBinding()
{
    return Load<SLegacyBinding>(g_LegacyBinding, [](SLegacyBinding& binding) {
        // The legacy binding opens the library through a dlopen call of its own.
        binding.iterator = Resolve<CreateDeckLinkIteratorV8Func>(OpenLibrary(), "CreateDeckLinkIteratorInstance_0001");
    });
}

} // namespace

IDeckLinkIterator* CreateDeckLinkIteratorInstance()
{
    auto create = Binding().iterator;
    return create ? create() : nullptr;
}

IDeckLinkAPIInformation* CreateDeckLinkAPIInformationInstance()
{
    auto create = Binding().information;
    return create ? create() : nullptr;
}

IDeckLinkDiscovery* CreateDeckLinkDiscoveryInstance()
{
    auto create = Binding().discovery;
    return create ? create() : nullptr;
}

IDeckLinkIterator_v8_0* CreateDeckLinkIteratorInstance_v8_0()
{
    auto create = LegacyBinding().iterator;
    return create ? create() : nullptr;
}

} // namespace decklink

namespace decklink_testing {

void SetApiLibraryPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(decklink::g_PathMutex);
    decklink::g_Path = path;
    // The next creator call resolves a fresh binding at the new path, while callers already
    // holding an old binding keep reading it.
    decklink::Rebind();
}

} // namespace decklink_testing
