#include "core_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "case_cursor.h"
#include "case_prefix.h"
#include "case_sizes.h"
#include "file_io.h"
#include "header_report.h"
#include "message_text.h"
#include "readable_file.h"
#include "release_texts.h"
#include "task_runner.h"
#include "text_sink.h"

namespace {

file_identity_key identity_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::int64_t>(st.st_size),
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// A text of the record as far as its terminator.
std::size_t text_chars(const char* field, std::size_t size) {
  const void* end = std::memchr(field, '\0', size);
  return end == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(end) - field);
}

const task_runner& shared_runner() {
  static const task_runner runner = thread_task_runner();
  return runner;
}

// Reads in progress in this process, on any file. Each large read splits
// the runner's workers with the others, so that eight Python threads
// reading at once run about as many threads as there are workers, not
// eight times as many, which only made them take turns at the processors.
std::atomic<std::size_t> reads_in_progress{0};

struct counted_read {
  std::size_t others;
  counted_read() : others(reads_in_progress.fetch_add(1)) {}
  ~counted_read() { reads_in_progress.fetch_sub(1); }
  counted_read(const counted_read&) = delete;
  counted_read& operator=(const counted_read&) = delete;
};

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

// The conversion's scratch, kept by each calling thread from one read to
// the next: a fresh one per read cost an allocation of up to 2 MiB and its
// first touches, on every read of a small window.
unsigned char* thread_scratch(std::size_t bytes) {
  thread_local std::unique_ptr<unsigned char[]> scratch;
  thread_local std::size_t held = 0;
  if (held < bytes) {
    scratch.reset(new unsigned char[bytes]);
    held = bytes;
  }
  return scratch.get();
}

template <typename T>
case_read_result convert_with(const qvr_details& d, const block_source& source, std::int64_t offset,
                              std::int64_t available, const conversion_plan& plan, sample_values values,
                              const std::vector<sample_run>& runs, void* out) {
  case_reader<T> reader(d, source, offset, available, plan, values);
  reader.convert_runs(runs.data(), runs.size(), static_cast<T*>(out));
  return reader.result();
}

}  // namespace

void core_file::fill(const case_entry& e, qvr_details& d) const {
  std::memset(&d, 0, sizeof d);
  const case_shape& s = shape(e);
  d.version = s.version;
  d.ndim = s.ndim;
  d.nrlzns = s.nrlzns;
  d.nchan = s.nchan;
  d.length = s.length;
  d.format = s.format;
  d.incr = s.incr;
  d.start = s.start;
  const std::vector<std::string_view> names = channel_names(e);
  const double* mins = channel_min(e);
  const double* maxs = channel_max(e);
  for (std::size_t c = 0; c < names.size(); ++c) {
    std::memcpy(d.chan_name[c], names[c].data(), names[c].size());
    d.chan_min[c] = mins[c];
    d.chan_max[c] = maxs[c];
  }
}

std::vector<std::string_view> core_file::channel_names(const case_entry& e) const {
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

std::size_t value_bytes(std::int32_t format, value_kind kind) {
  switch (kind) {
    case value_kind::float64: return sizeof(double);
    case value_kind::float32: return sizeof(float);
    case value_kind::stored: break;
  }
  return format == format_bitmap ? 1 : static_cast<std::size_t>(element_size(format));
}

core_file::core_file(const std::string& path, qvr_release release, const file_identity_key* expected)
    : path_(path), release_(release) {
  const release_texts& texts = texts_for(release);
  // A folder is refused here, with the system's reason, as the module
  // refuses it, rather than read as a file of no cases.
  scan_buffer_.reset(new char[scan_buffer_bytes]);
  const opened_file opened = open_readable(path.c_str(), scan_buffer_.get(), scan_buffer_bytes);
  stream_ = opened.stream;
  if (stream_ == nullptr) {
    scan_buffer_.reset();
    throw qvr_failure{failure_kind::io, trimmed(texts.opening_file), opened.error};
  }
  struct stat st {};
  if (fstat(fileno(stream_), &st) != 0) {
    const int error = errno;
    close();
    throw qvr_failure{failure_kind::io, trimmed(texts.opening_file), error};
  }
  identity_ = identity_of(st);
  if (expected != nullptr && !(*expected == identity_)) {
    close();
    throw qvr_failure{failure_kind::changed, message(0, texts.file_changed), 0};
  }

  qvr_case_cursor cursor(stream_, release);
  // Each case's texts and ranges go to the file's arenas, terminated texts
  // as the record holds them: no allocation per case.
  const auto keep = [this](const qvr_details& d) {
    const std::int32_t stored = stored_channel_count(d.nchan);
    const case_shape shape{
        d.version, d.ndim, d.nrlzns, d.nchan, d.length, d.format, d.incr, d.start, keep_ranges(d, stored)};
    if (shapes_.empty() || !shapes_.back().same_as(shape)) shapes_.push_back(shape);
    case_entry e{-1, texts_.size(), static_cast<std::uint32_t>(shapes_.size() - 1), 0, 0};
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
  };
  for (;;) {
    const case_step step = cursor.next();
    if (step == case_step::end_of_file || step == case_step::header_rejected) {
      std::string text;
      report_header_status(cursor.rejection(), cursor.record(), release, collecting_sink<std::string>{text});
      end_text_ = trimmed(text);
      end_case_ = cursor.case_number();
      break;
    }
    keep(cursor.record());
    if (step == case_step::vms_format_not_carried) {
      last_refusal_ = vms_format_refusal(cursor.record().format, release);
      end_text_ = trimmed(last_refusal_);
      end_case_ = cursor.case_number();
      break;
    }
    cases_.back().block_offset = cursor.block_offset();
    if (cases_.size() == cases_sampled) reserve_like_first_cases(cursor.record());
  }

  release_unused_arenas();
  if (cases_.empty()) {
    // Nothing here is a QVR case: the reader's own text where it refused a
    // header, the module's for a recall of an empty file otherwise.
    const std::string text = end_text_.empty() ? trimmed(texts.error_reading_file) : end_text_;
    close();
    throw qvr_failure{failure_kind::header, message(1, text.c_str()), 0};
  }
}

// The ranges of a case go to the arena unless they are, bit for bit, those
// of the case before (as in most archives): then it shares them.
std::uint64_t core_file::keep_ranges(const qvr_details& d, std::int32_t stored) {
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
void core_file::reserve_like_first_cases(const qvr_details& last) {
  const std::int64_t passed = cases_.back().block_offset + stored_block_bytes(last);
  if (passed <= 0 || identity_.size <= passed) return;
  const double scale = static_cast<double>(identity_.size) / static_cast<double>(passed);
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
void core_file::release_unused_arenas() {
  const auto trim = [](auto& arena) {
    if (arena.capacity() > 2 * arena.size() + 64) arena.shrink_to_fit();
  };
  trim(cases_);
  trim(shapes_);
  trim(texts_);
  trim(ranges_);
}

core_file::~core_file() { close(); }

void core_file::close() {
  std::unique_lock<std::shared_mutex> hold(lock_);
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  scan_buffer_.reset();
}

bool core_file::closed() const {
  std::shared_lock<std::shared_mutex> hold(lock_);
  return stream_ == nullptr;
}

std::string core_file::message(std::uint32_t case_number, const char* text) const {
  std::string m = path_;
  if (case_number > 0) m += ": case " + std::to_string(case_number);
  m += ": ";
  m += trimmed(text);
  return m;
}

std::size_t core_file::comment_list_chars() const {
  const std::size_t n = cases_.size();
  // The comments, the bars between them and the prefixes.
  return comment_chars_ + (n == 0 ? 0 : n - 1) + static_cast<std::size_t>(case_prefix::chars_of_first(n));
}

std::size_t core_file::write_comment_list(char* out, std::size_t capacity) const {
  std::size_t written = 0;
  case_prefix prefix;
  for (std::size_t k = 0; k < cases_.size(); ++k) {
    const auto n = static_cast<std::uint32_t>(k + 1);
    const std::string_view text = comment(cases_[k]);
    // Counting the entry exactly is needed only near the end of the room.
    const std::size_t room = capacity - written;
    if (room < most_comment_entry_chars(text.size()) && room < comment_entry_chars(n, text.size(), k == 0)) break;
    written += write_comment_entry(prefix, n, text, k == 0, out + written);
  }
  return written;
}

window_result core_file::read(std::size_t index, std::int64_t start, std::int64_t stop, const std::int64_t* channels,
                              std::size_t channel_count, const realisation_selection& realisations, value_kind kind,
                              void* out) const {
  const release_texts& texts = texts_for(release_);
  const case_entry& entry = cases_.at(index);
  const auto number = static_cast<std::uint32_t>(index + 1);
  if (const char* refusal = this->refusal(index); refusal != nullptr)
    throw qvr_failure{failure_kind::unsupported, message(number, refusal), 0};

  qvr_details details;
  fill(entry, details);
  if (!samples_fit_host(details)) throw qvr_failure{failure_kind::too_large, message(number, texts.case_too_large), 0};

  std::shared_lock<std::shared_mutex> hold(lock_);
  if (stream_ == nullptr) throw qvr_failure{failure_kind::closed, "I/O operation on a closed QVR file", 0};

  // The block as far as the file holds it now, as the module's recall
  // judges it: a block it holds not one element of is no data.
  struct stat st {};
  if (fstat(fileno(stream_), &st) != 0) throw qvr_failure{failure_kind::io, message(number, texts.reading_data), errno};
  const std::int64_t remaining = st.st_size > entry.block_offset ? st.st_size - entry.block_offset : 0;
  const case_read_result expected = expected_read(details, remaining);
  if (expected.elements_read == 0) throw qvr_failure{failure_kind::data, message(number, texts.reading_data), 0};

  window_result result{expected, 0, 0};
  const std::size_t realisation_count =
      realisations.every ? static_cast<std::size_t>(details.nrlzns > 0 ? details.nrlzns : 0) : realisations.count;
  // A run per realisation and channel read, made only where the window
  // holds samples: a header may claim far more realisations than a read of
  // a few of them, or of none, should pay for.
  if (stop <= start || channel_count == 0 || realisation_count == 0) return result;
  const std::int64_t length = details.length;
  std::vector<sample_run> runs;
  runs.reserve(realisation_count * channel_count);
  for (std::size_t k = 0; k < realisation_count; ++k) {
    const std::int64_t r = realisations.every ? static_cast<std::int64_t>(k) : realisations.listed[k];
    for (std::size_t j = 0; j < channel_count; ++j)
      runs.push_back({(r * details.nchan + channels[j]) * length + start, stop - start});
  }
  for (const sample_run& run : runs) result.values += run.count;

  const counted_read counted;
  task_runner runner = shared_runner();
  const std::size_t readers = counted.others + 1;
  runner.workers = runner.workers > readers ? runner.workers / readers : 1;
  const conversion_plan plan{thread_scratch(scratch_bytes_for(&runner)), &runner, default_threaded_from};
  stream_source_state state{stream_, 0};
  const block_source source = stream_block_source(state);
  const sample_values values = kind == value_kind::stored ? sample_values::stored : sample_values::physical;

  switch (kind) {
    case value_kind::float64:
      result.read = convert_with<double>(details, source, entry.block_offset, remaining, plan, values, runs, out);
      break;
    case value_kind::float32:
      result.read = convert_with<float>(details, source, entry.block_offset, remaining, plan, values, runs, out);
      break;
    case value_kind::stored:
      switch (details.format) {
        case format_i8:
          result.read =
              convert_with<std::int8_t>(details, source, entry.block_offset, remaining, plan, values, runs, out);
          break;
        case format_i16:
          result.read =
              convert_with<std::int16_t>(details, source, entry.block_offset, remaining, plan, values, runs, out);
          break;
        case format_f32:
          result.read = convert_with<float>(details, source, entry.block_offset, remaining, plan, values, runs, out);
          break;
        case format_scaled_u16:
          result.read =
              convert_with<std::uint16_t>(details, source, entry.block_offset, remaining, plan, values, runs, out);
          break;
        default:
          result.read =
              convert_with<std::uint8_t>(details, source, entry.block_offset, remaining, plan, values, runs, out);
          break;
      }
      break;
  }

  if (result.read.short_read()) {
    const std::int64_t zeros_from =
        details.format == format_bitmap ? result.read.elements_read * 8 : result.read.elements_read;
    for (const sample_run& run : runs) {
      const std::int64_t from = zeros_from > run.first ? zeros_from : run.first;
      if (from < run.first + run.count) result.zero_values += run.first + run.count - from;
    }
  }
  return result;
}
