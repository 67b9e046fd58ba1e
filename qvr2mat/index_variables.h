// The index's two variables, ncases and comments: what quivload(file)
// returns, the comment list written from the file's index in pieces.
#pragma once

#include "indexed_file.h"
#include "mat_writer.h"

enum class index_written { done, output_failed, list_too_long };

index_written write_index_variables(const indexed_file& file, mat_writer& out);
