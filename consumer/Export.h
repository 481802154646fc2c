// SPDX-License-Identifier: MIT
#pragma once

// Marks the plug-in's two exported classes; everything else in the plug-in is hidden.
#if defined(_WIN32)
#if defined(MIVO_STL_CONSUMER_BUILDING)
#define MIVO_STL_API __declspec(dllexport)
#else
#define MIVO_STL_API __declspec(dllimport)
#endif
#else
#define MIVO_STL_API __attribute__((visibility("default")))
#endif
