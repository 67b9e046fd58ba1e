// What writing a case or a file came to: done, or the one reason it was not,
// with what a front end needs to word it (which text, which sample, which
// system error). Refusals are decided before anything of the write is made;
// failures of the file itself are found on the way and undo what was made.
#pragma once

#include <cstddef>
#include <cstdint>

enum class write_fault : std::uint8_t {
  none,
  // The case as described.
  bad_version,
  bad_format,
  bad_shape,
  realisations_need_version_3,
  too_many_per_axis,
  text_too_long,
  text_has_zero_byte,
  number_beyond_float32,
  wrong_name_count,
  wrong_range_count,
  ensemble_names_differ,
  ensemble_ranges_differ,
  range_not_finite,
  range_reversed,
  range_too_wide,
  ranges_needed,
  // Its samples.
  value_not_integer,
  value_not_bit,
  value_not_finite,
  value_outside_range,
  value_beyond_float32,
  code_not_held,
  too_many_samples,
  too_many_block_samples,
  case_incomplete,
  block_incomplete,
  // The writer's own order of calls.
  no_case_open,
  case_already_open,
  writer_closed,
  // The file.
  cannot_create,
  cannot_open,
  append_not_qvr,
  append_damaged,
  append_busy,
  write_failed,
  cannot_finish,
};

// The texts a case header holds, for a refusal that names one.
enum class text_field : std::uint8_t { none, domain_name, comment, channel_name };

struct write_status {
  write_fault fault = write_fault::none;
  int system_error = 0;  // errno of a failed file operation, 0 when none
  text_field field = text_field::none;
  std::int64_t size = 0;   // the text's bytes, a count given, the samples written
  std::int64_t limit = 0;  // what the field or the case holds
  std::int32_t format = 0;
  // The first sample refused (sample, then channel, then realisation), or
  // the channel a text or range belongs to; -1 where none (realisation: a
  // case of one realisation, whose samples are named without it).
  std::int64_t sample = -1;
  std::int64_t channel = -1;
  std::int64_t realisation = -1;
  std::int64_t other_channel = -1;  // the channel an ensemble's differs from
  double value = 0;
  double low = 0;  // a channel's range
  double high = 0;

  bool ok() const { return fault == write_fault::none; }
};

inline write_status write_refusal(write_fault fault) {
  write_status s;
  s.fault = fault;
  return s;
}

// Whether the fault is the file's (a system error, a file that cannot be
// appended to) rather than the case's or the caller's.
bool is_file_fault(write_fault fault);

// The status in words, into `out` (always terminated; at most size - 1
// characters). Samples and channels are numbered from `first_index`: 0 for
// front ends that count from 0, 1 for those that count from 1. Gives the
// length the whole text has.
std::size_t describe_write_status(const write_status& status, int first_index, char* out, std::size_t size);
