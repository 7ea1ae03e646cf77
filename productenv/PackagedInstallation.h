// The interface of the suite's library for packaged installations ("arvimp", beside the installation root),
// as this library calls it. A stand-in component includes this header.
#pragma once

extern "C" {

/// The export "appDataPath", called with null. Answers the roaming application-data folder of the packaged
/// installation as zero-terminated UTF-16 text, or null when it knows none. The text belongs to the
/// packaged-installation library: it stays valid until the next call or until the library is unloaded; the
/// caller copies it and frees nothing.
using AppDataPathFunction = const char16_t* (*)(void* reserved);

inline constexpr const char* kAppDataPathExport = "appDataPath";
}
