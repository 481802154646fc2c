// SPDX-License-Identifier: MIT
#pragma once

// Marks what the host library exports. Everything else in it is hidden, so the library's
// surface is exactly its declared classes.
#if defined(_WIN32)
#if defined(MIVO_API_BUILDING)
#define MIVO_API __declspec(dllexport)
#else
#define MIVO_API __declspec(dllimport)
#endif
#else
#define MIVO_API __attribute__((visibility("default")))
#endif
