// The names of the files a run writes.
#pragma once

#include <cstdint>
#include <string>

// FILE.qvr -> FILE.mat beside it: the last extension of the file's name is
// replaced (appended where there is none).
std::string default_output_name(const std::string& input);

// What --split puts before "-NNNN.mat" and "-index.mat": the output's name
// without a final ".mat", or the input's without its extension.
std::string split_base(const std::string& output, const std::string& input);

// BASE-NNNN.mat, the number zero-padded to as many digits as `count` has.
std::string split_case_name(const std::string& base, std::uint32_t case_number, std::uint32_t count);
std::string split_index_name(const std::string& base);

// The folder part of a name ("." for none) and the last component.
std::string folder_of(const std::string& name);
std::string leaf_of(const std::string& name);
