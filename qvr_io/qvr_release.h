// The release a build is made as. One source tree builds both; the build
// passes QUIVLOAD_RELEASE (504 or 505) and everything else follows from the
// constants below.
#pragma once

#ifndef QUIVLOAD_RELEASE
#error "QUIVLOAD_RELEASE must be set by the build (504 or 505)"
#endif

enum class qvr_release { v05_04, v05_05 };

static_assert(QUIVLOAD_RELEASE == 504 || QUIVLOAD_RELEASE == 505,
              "QUIVLOAD_RELEASE must be 504 or 505");

constexpr qvr_release build_release =
    QUIVLOAD_RELEASE == 504 ? qvr_release::v05_04 : qvr_release::v05_05;

// V05-04 predates version-3 headers, realisations and N-dimensional output.
constexpr bool release_knows_version_3 = build_release == qvr_release::v05_05;
