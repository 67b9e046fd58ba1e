// One case's variables in a MAT file: x<k> streamed from the case's data
// block in the type asked for, dims<k> where the module's array has three
// sizes, xmin<k> and xmax<k> where x holds scaled codes as stored, then c<k>,
// i<k>, dn<k>, cn<k> and ds<k>. With --split the names carry no number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "byte_source.h"
#include "console.h"
#include "indexed_file.h"
#include "mat_writer.h"
#include "sample_pipeline.h"
#include "sample_types.h"

enum class case_written { done, unreadable, output_failed };

struct case_output_context {
  const indexed_file& file;
  const byte_source& source;  // the file's bytes, as it was indexed
  qvr_release release;
  sample_type type;
  console& err;
  const std::string& file_label;  // the input's name, for messages
  sample_pipeline& pipeline;
  std::function<void(std::int64_t)> bytes_done;  // how far into the file the conversion is
  std::uint64_t losses = 0;                      // cases found short only when read (the file was cut meanwhile)
};

// Case `index` (counted from 0) of the file.
case_written write_case(std::size_t index, const std::string& suffix, mat_writer& out, case_output_context& context);
