// The two releases of the reader. They differ in the header versions they
// accept (V05-04 predates version 3: realisations and N-dimensional arrays)
// and in their texts. Each front end says which release it reads as; the
// MEX module fixes it when it is built.
#pragma once

enum class qvr_release { v05_04, v05_05 };

constexpr bool knows_version_3(qvr_release release) { return release == qvr_release::v05_05; }
