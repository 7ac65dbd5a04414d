#pragma once

#include "decklink/DeckLinkAPI.h"

// The card library bound at run time. Each creator returns an object carrying one reference, or
// null when the library or its entry point is missing.
namespace decklink {

// Where the card library is looked for unless a test build names another file.
constexpr const char* kDefaultApiLibraryPath = "/usr/lib/VLFieldcast/DeckLinkAPI.so";

IDeckLinkIterator* CreateDeckLinkIteratorInstance();
IDeckLinkAPIInformation* CreateDeckLinkAPIInformationInstance();
IDeckLinkDiscovery* CreateDeckLinkDiscoveryInstance();
// The enumeration of older drivers.
IDeckLinkIterator_v8_0* CreateDeckLinkIteratorInstance_v8_0();

} // namespace decklink
