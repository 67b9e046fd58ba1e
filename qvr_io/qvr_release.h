// The two releases of the reader. They differ in the header versions they
// accept (V05-04 predates version 3: realisations and N-dimensional arrays)
// and in their texts. Each front end says which release it reads as; the
// MEX module fixes it when it is built.
#pragma once

#include <cstring>

enum class qvr_release { v05_04, v05_05 };

constexpr bool knows_version_3(qvr_release release) { return release == qvr_release::v05_05; }

// A release's label as users write it; the one place labels are parsed.
constexpr const char* release_label(qvr_release release) {
  return release == qvr_release::v05_04 ? "V05-04" : "V05-05";
}

// Gives false for a label that names no release.
inline bool release_named(const char* label, qvr_release& out) {
  constexpr qvr_release releases[] = {qvr_release::v05_05, qvr_release::v05_04};
  for (const qvr_release r : releases) {
    if (std::strcmp(label, release_label(r)) == 0) {
      out = r;
      return true;
    }
  }
  return false;
}

// What a front end says of a label that names no release.
constexpr const char* releases_known = "the releases are V05-05 and V05-04";
