// What type a case's samples take in the MAT file (--type): the module's
// doubles, singles, or each format's stored values in the level-4 type that
// holds them exactly.
#pragma once

#include <cstdint>

#include "indexed_file.h"
#include "mat_types.h"
#include "qvr_details.h"

enum class sample_type { as_double, as_single, as_stored };

// The precision of the case's x variable.
mat_precision sample_precision(const qvr_details& details, sample_type type);

// Which values the index reads for the type.
value_kind kind_of(sample_type type);

// Whether x is stored codes that its channels' ranges (xmin, xmax) scale.
bool has_scaling_ranges(const qvr_details& details, sample_type type);

// The bytes of the case's samples in a MAT file of that type.
std::int64_t mat_sample_bytes(const qvr_details& details, sample_type type);
