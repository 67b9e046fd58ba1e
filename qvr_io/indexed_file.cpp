#include "indexed_file.h"

#include <algorithm>
#include <new>

#include "case_cursor.h"
#include "case_prefix.h"
#include "case_sizes.h"
#include "scan_reader.h"
#include "short_copy.h"

namespace {

// A text of the record as far as its terminator.
std::size_t text_chars(const char* field, std::size_t size) {
  const void* end = std::memchr(field, '\0', size);
  return end == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(end) - field);
}

// Whether two runs of doubles hold the same bits, -0 and NaNs included.
// Element by element rather than memcmp: glibc's memcmp reads a short run
// with a masked vector load, and where that load's masked-off part reaches
// a page not yet touched (the arena's unused end) some processors take a
// slow assist on every call; here that made the index half as fast again.
bool same_bits(const double* a, const double* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a + i, sizeof x);
    std::memcpy(&y, b + i, sizeof y);
    if (x != y) return false;
  }
  return true;
}

bool ascii(const char* text, std::size_t chars) {
  unsigned char any = 0;
  for (std::size_t i = 0; i < chars; ++i) any |= static_cast<unsigned char>(text[i]);
  return any < 0x80;
}

template <typename T>
case_read_result convert_with(const qvr_details& d, const byte_source& source, std::int64_t offset,
                              std::int64_t available, const conversion_plan& plan, sample_values values,
                              const std::vector<sample_run>& runs, void* out) {
  case_reader<T> reader(d, source, offset, available, plan, values);
  reader.convert_runs(runs.data(), runs.size(), static_cast<T*>(out));
  return reader.result();
}

// Values of runs at or past the first sample that a read could not give.
std::int64_t zeros_in(const std::vector<sample_run>& runs, const qvr_details& d, const case_read_result& read) {
  if (!read.short_read()) return 0;
  const std::int64_t zeros_from = d.format == format_bitmap ? read.elements_read * 8 : read.elements_read;
  std::int64_t zeros = 0;
  for (const sample_run& run : runs) {
    const std::int64_t from = zeros_from > run.first ? zeros_from : run.first;
    if (from < run.first + run.count) zeros += run.first + run.count - from;
  }
  return zeros;
}

// Values of the array the module's recall makes of the case: every sample,
// but a plain matrix of no realisation still has its length by its channels.
std::int64_t shown_values(const qvr_details& d) {
  const std::int64_t matrix = saturating_mul(d.length, d.nchan);
  return has_three_sizes(d) ? saturating_mul(matrix, d.nrlzns) : matrix;
}

std::int64_t remaining_from(std::int64_t size, std::int64_t offset) {
  if (size < 0) return -1;
  return size > offset ? size - offset : 0;
}

}  // namespace

std::size_t value_bytes(std::int32_t format, value_kind kind) {
  switch (kind) {
    case value_kind::float64: return sizeof(double);
    case value_kind::float32: return sizeof(float);
    case value_kind::stored: break;
  }
  return format == format_bitmap ? 1 : static_cast<std::size_t>(element_size(format));
}

fault_report indexed_file::open(const byte_source& source, qvr_release release) {
  release_ = release;
  fault_report fault;
  if (!source.seekable) {
    fault.fault = input_fault::cannot_seek;
    return fault;
  }
  size_ = source_size(source);
  owned_scan_buffer buffer;
  scan_reader in(source, buffer.data(), buffer.size());
  qvr_case_cursor cursor(in, release);
  for (;;) {
    const case_step step = cursor.next();
    if (step == case_step::end_of_file || step == case_step::header_rejected) {
      extent_ = cursor.block_offset();
      end_ = headers_end_fault(cursor, size_, release);
      end_case_ = cursor.case_number();
      break;
    }
    keep(cursor.record(), cursor.block_offset());
    if (step == case_step::vms_format_not_carried) {
      extent_ = cursor.block_offset();
      last_refusal_ = vms_format_refusal(cursor.record().format, release);
      end_case_ = cursor.case_number();
      break;
    }
    if (cases_.size() == cases_sampled) reserve_like_first_cases(cursor.record());
  }
  release_unused_arenas();
  if (cases_.empty()) return end_;
  // A read that failed after some cases ends the opening too: the index
  // would otherwise stand for a file it has not read.
  if (end_.fault == input_fault::cannot_read) return end_;
  return fault;
}

// Each case's texts and ranges go to the file's arenas, terminated texts as
// the record holds them: no allocation per case.
void indexed_file::keep(const qvr_details& d, std::int64_t block_offset) {
  const std::int32_t stored = stored_channel_count(d.nchan);
  const case_shape shape{
      d.version, d.ndim, d.nrlzns, d.nchan, d.length, d.format, d.incr, d.start, keep_ranges(d, stored)};
  if (shapes_.empty() || !shapes_.back().same_as(shape)) shapes_.push_back(shape);
  case_entry e{block_offset, texts_.size(), static_cast<std::uint32_t>(shapes_.size() - 1), 0, 0};
  const auto append = [this](const char* field, std::size_t size) {
    const std::size_t chars = text_chars(field, size);
    texts_.append_terminated(field, chars);
    return chars;
  };
  e.domain_chars = static_cast<std::uint16_t>(append(d.domain_name, domain_name_size));
  e.comment_chars = static_cast<std::uint16_t>(append(d.comment, comment_size));
  comment_chars_ += e.comment_chars;
  comments_ascii_ = comments_ascii_ && ascii(d.comment, e.comment_chars);
  for (std::int32_t c = 0; c < stored; ++c) append(d.chan_name[c], chan_name_size);
  cases_.push_back(e);
}

// The ranges of a case go to the arena unless they are, bit for bit, those
// of the case before (as in most archives): then it shares them.
std::uint64_t indexed_file::keep_ranges(const qvr_details& d, std::int32_t stored) {
  const auto count = static_cast<std::size_t>(stored);
  if (!shapes_.empty()) {
    const case_shape& before = shapes_.back();
    const double* mins = ranges_.data() + before.ranges;
    if (static_cast<std::size_t>(stored_channel_count(before.nchan)) == count && same_bits(mins, d.chan_min, count) &&
        same_bits(mins + count, d.chan_max, count))
      return before.ranges;
  }
  const std::uint64_t at = ranges_.size();
  ranges_.insert(ranges_.end(), d.chan_min, d.chan_min + stored);
  ranges_.insert(ranges_.end(), d.chan_max, d.chan_max + stored);
  return at;
}

// An archive's file mostly holds cases of one kind: its first cases say
// about how many it holds, so the arenas are sized once instead of being
// doubled (and copied, and first touched again) a dozen times on the way.
void indexed_file::reserve_like_first_cases(const qvr_details& last) {
  const std::int64_t passed = cases_.back().block_offset + stored_block_bytes(last);
  if (passed <= 0 || size_ <= passed) return;
  const double scale = static_cast<double>(size_) / static_cast<double>(passed);
  // A little over the estimate, so that a file a few cases longer than its
  // start suggests is not doubled for its last ones.
  const auto expected = [scale](std::size_t so_far) {
    return static_cast<std::size_t>(static_cast<double>(so_far) * scale * 1.0625) + 16;
  };
  // Beyond this the guess is surely wrong (and past what a size holds).
  constexpr double most_guessed = 1e12;
  const std::size_t largest = std::max({cases_.size(), shapes_.size(), texts_.size(), ranges_.size()});
  if (static_cast<double>(largest) * scale > most_guessed) return;
  try {
    cases_.reserve(expected(cases_.size()));
    shapes_.reserve(expected(shapes_.size()));
    texts_.reserve(expected(texts_.size()));
    ranges_.reserve(expected(ranges_.size()));
  } catch (const std::bad_alloc&) {
    // Only a guess was refused (a few small cases before a huge one, under
    // strict overcommit): the arenas grow as they need instead.
  }
}

// A guess far above what the file held is given back.
void indexed_file::release_unused_arenas() {
  const auto trim = [](auto& arena) {
    if (arena.capacity() > 2 * arena.size() + 64) arena.shrink_to_fit();
  };
  trim(cases_);
  trim(shapes_);
  trim(texts_);
  trim(ranges_);
}

std::vector<std::string_view> indexed_file::channel_names(const case_entry& e) const {
  const std::int32_t stored = stored_channel_count(shape(e).nchan);
  std::vector<std::string_view> names;
  names.reserve(static_cast<std::size_t>(stored));
  const char* at = texts_.data() + e.texts + e.domain_chars + 1 + e.comment_chars + 1;
  for (std::int32_t c = 0; c < stored; ++c) {
    const std::size_t chars = std::strlen(at);
    names.emplace_back(at, chars);
    at += chars + 1;
  }
  return names;
}

void indexed_file::fill_numbers(std::size_t index, qvr_details& d) const {
  const case_shape& s = shape(index);
  d.version = s.version;
  d.ndim = s.ndim;
  d.nrlzns = s.nrlzns;
  d.nchan = s.nchan;
  d.length = s.length;
  d.format = s.format;
  d.incr = s.incr;
  d.start = s.start;
}

std::string_view indexed_file::channel_name_bytes(std::size_t index) const {
  const case_entry& e = cases_[index];
  const std::size_t from = e.texts + e.domain_chars + 1 + e.comment_chars + 1;
  const std::size_t to = index + 1 < cases_.size() ? cases_[index + 1].texts : texts_.size();
  return {texts_.data() + from, to - from};
}

// Only what the case holds is written, each text with its terminator: a
// walk of many small cases fills a record for each, and the record is some
// seven kilobytes, nearly all of it channel slots a small case has none of.
void indexed_file::fill(std::size_t index, qvr_details& d) const {
  fill_numbers(index, d);
  const case_entry& e = cases_[index];
  const char* at = texts_.data() + e.texts;
  copy_short(d.domain_name, at, e.domain_chars + std::size_t{1});
  at += e.domain_chars + 1;
  copy_short(d.comment, at, e.comment_chars + std::size_t{1});
  at += e.comment_chars + 1;
  const std::int32_t stored = stored_channel_count(d.nchan);
  const double* mins = channel_min(index);
  const double* maxs = channel_max(index);
  for (std::int32_t c = 0; c < stored; ++c) {
    const std::size_t chars = std::strlen(at);
    copy_short(d.chan_name[c], at, chars + 1);
    at += chars + 1;
    d.chan_min[c] = mins[c];
    d.chan_max[c] = maxs[c];
  }
}

case_read_result indexed_file::held_elements(std::size_t index) const {
  qvr_details d;
  fill_numbers(index, d);
  if (not_carried(index) != nullptr) return {0, 0};
  return expected_read(d, remaining_from(size_, cases_[index].block_offset));
}

std::int64_t indexed_file::missing_values(std::size_t index) const {
  qvr_details d;
  fill_numbers(index, d);
  if (not_carried(index) != nullptr || !samples_fit_host(d)) return 0;
  const case_read_result held = expected_read(d, remaining_from(size_, cases_[index].block_offset));
  if (!held.short_read()) return 0;
  const std::int64_t samples = sample_count(d);
  const std::int64_t read = d.format == format_bitmap ? held.elements_read * 8 : held.elements_read;
  return samples > read ? samples - read : 0;
}

std::size_t indexed_file::comment_list_chars() const {
  const std::size_t n = cases_.size();
  // The comments, the bars between them and the prefixes.
  return comment_chars_ + (n == 0 ? 0 : n - 1) + static_cast<std::size_t>(case_prefix::chars_of_first(n));
}

std::size_t indexed_file::write_comment_list(char* out, std::size_t capacity) const {
  std::size_t written = 0;
  case_prefix prefix;
  for (std::size_t k = 0; k < cases_.size(); ++k) {
    const auto n = static_cast<std::uint32_t>(k + 1);
    const std::string_view text = comment(k);
    // Counting the entry exactly is needed only near the end of the room.
    const std::size_t room = capacity - written;
    if (room < most_comment_entry_chars(text.size()) && room < comment_entry_chars(n, text.size(), k == 0)) break;
    written += write_comment_entry(prefix, n, text, k == 0, out + written);
  }
  return written;
}

window_result indexed_file::read(const byte_source& source, std::size_t index, const window_request& request,
                                 const conversion_plan& plan) const {
  window_result result{recall_refusal::none, false, {0, 0}, 0, 0};
  if (not_carried(index) != nullptr) {
    result.not_carried = true;
    return result;
  }
  qvr_details details;
  fill(index, details);
  const case_entry& entry = cases_[index];
  // Judged against the file as it is now. A case whose array has values
  // but whose block the file holds none of (or a code that is no sample
  // format) is no data, as the module refuses it; a case of no values at
  // all reads as what it is, empty. Whether the selection can be had is the
  // front end's to judge, as it makes the array.
  const std::int64_t remaining = remaining_from(source_size(source), entry.block_offset);
  result.read = expected_read(details, remaining);
  if (shown_values(details) > 0 && result.read.elements_read == 0) {
    result.refusal = recall_refusal::reading_data;
    return result;
  }

  // A read costs what it returns: the runs are those of the selection.
  const std::int64_t length = details.length;
  const std::int64_t count = request.stop - request.start;
  const std::size_t realisations =
      request.every_realisation ? static_cast<std::size_t>(details.nrlzns) : request.realisation_count;
  if (count <= 0 || request.channel_count == 0 || realisations == 0) return result;
  // Runs that follow on in the block are one: whole columns of channels in
  // order, and whole realisations, are read as one stretch of the block
  // rather than a read of each column.
  std::vector<sample_run> runs;
  for (std::size_t r = 0; r < realisations; ++r) {
    const std::int64_t realisation = request.every_realisation ? static_cast<std::int64_t>(r) : request.realisations[r];
    for (std::size_t j = 0; j < request.channel_count; ++j) {
      const std::int64_t first = (realisation * details.nchan + request.channels[j]) * length + request.start;
      if (!runs.empty() && runs.back().first + runs.back().count == first) {
        runs.back().count += count;
      } else {
        runs.push_back({first, count});
      }
    }
  }
  result.values = count * static_cast<std::int64_t>(realisations * request.channel_count);

  const sample_values values = request.kind == value_kind::stored ? sample_values::stored : sample_values::physical;
  const std::int64_t offset = entry.block_offset;
  void* out = request.out;
  switch (request.kind) {
    case value_kind::float64:
      result.read = convert_with<double>(details, source, offset, remaining, plan, values, runs, out);
      break;
    case value_kind::float32:
      result.read = convert_with<float>(details, source, offset, remaining, plan, values, runs, out);
      break;
    case value_kind::stored:
      switch (details.format) {
        case format_i8:
          result.read = convert_with<std::int8_t>(details, source, offset, remaining, plan, values, runs, out);
          break;
        case format_i16:
          result.read = convert_with<std::int16_t>(details, source, offset, remaining, plan, values, runs, out);
          break;
        case format_f32:
          result.read = convert_with<float>(details, source, offset, remaining, plan, values, runs, out);
          break;
        case format_scaled_u16:
          result.read = convert_with<std::uint16_t>(details, source, offset, remaining, plan, values, runs, out);
          break;
        default:
          result.read = convert_with<std::uint8_t>(details, source, offset, remaining, plan, values, runs, out);
          break;
      }
      break;
  }
  result.zero_values = zeros_in(runs, details, result.read);
  return result;
}
