// The release this build of the module is made as. One source tree builds
// both; the build passes QUIVLOAD_RELEASE (504 or 505).
#pragma once

#include "qvr_release.h"
#include "release_texts.h"

#ifndef QUIVLOAD_RELEASE
#error "QUIVLOAD_RELEASE must be set by the build (504 or 505)"
#endif

static_assert(QUIVLOAD_RELEASE == 504 || QUIVLOAD_RELEASE == 505, "QUIVLOAD_RELEASE must be 504 or 505");

constexpr qvr_release build_release = QUIVLOAD_RELEASE == 504 ? qvr_release::v05_04 : qvr_release::v05_05;

inline constexpr const release_texts& module_texts = texts_for(build_release);
