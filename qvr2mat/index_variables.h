// The index's two variables, ncases and comments: what quivload(file)
// returns, the comment list streamed from a second pass over the headers.
#pragma once

#include <string>

#include "command_line.h"
#include "index_pass.h"
#include "input_file.h"
#include "mat_writer.h"

enum class index_written { done, output_failed, file_changed, list_too_long };

index_written write_index_variables(input_file& input, const run_options& options, const file_index& index,
                                    mat_writer& out);
