#pragma once

// Registers the library's compiled-in pictures (":/QtUtils/..."); calling it again is harmless.
void RegisterQtUtilsResources();
