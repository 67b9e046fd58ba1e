/*
 * Appends cases to an output file, each a header followed by its block of samples. A description
 * is judged first, then prepare() fills the header record and start() writes the header at the
 * file's end. Samples then come either as rows across all channels or as a stretch in the block's
 * order, and a case keeps to the one it began with. Values are judged before any of a call's are
 * written, so a refused call changes nothing in the file. end() checks that the case is complete
 * and writes the header again where the ranges came from the data. A failed write makes drop() cut
 * the file back to where the case began.
 */
#include "case_writer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "case_sizes.h"

namespace {

// The header record keeps its counts as 32-bit integers; prepare() narrows to them without a check
// of its own, relying on this limit having been applied.
constexpr std::int64_t most_per_axis = std::numeric_limits<std::int32_t>::max();
// Samples given in the block's order, and bits, are encoded into this much
// memory at a time.
constexpr std::size_t scratch_bytes = std::size_t{4} << 20;
// The longest native header: every text at its limit, 64 channels.
constexpr std::size_t most_header_bytes = 40 + (domain_name_size - 1) + (comment_size - 1) +
                                          max_stored_channels * (4 + (chan_name_size - 1)) + 16 * max_stored_channels;

// A channel of -1 marks a text that belongs to the whole case, such as its comment, and not to one
// channel.
write_status text_fault(write_fault fault, text_field field, std::int64_t size, std::int64_t limit,
                        std::int64_t channel = -1) {
  write_status s = write_refusal(fault);
  s.field = field;
  s.size = size;
  s.limit = limit;
  s.channel = channel;
  return s;
}

// field_size counts the terminator, so a channel name field of 80 bytes takes 79 characters and
// refuses 80. A zero byte inside the text is refused as well, because the field is read back as a
// terminated string and would end there.
write_status judge_text(std::string_view text, text_field field, std::size_t field_size, std::int64_t channel = -1) {
  if (text.size() > field_size - 1)
    return text_fault(write_fault::text_too_long, field, static_cast<std::int64_t>(text.size()),
                      static_cast<std::int64_t>(field_size - 1), channel);
  if (text.find('\0') != std::string_view::npos)
    return text_fault(write_fault::text_has_zero_byte, field, 0, 0, channel);
  return {};
}

write_status counts_fault(write_fault fault, std::int64_t size, std::int64_t limit) {
  write_status s = write_refusal(fault);
  s.size = size;
  s.limit = limit;
  return s;
}

write_status range_fault(write_fault fault, std::int64_t channel, double low, double high) {
  write_status s = write_refusal(fault);
  s.channel = channel;
  s.low = low;
  s.high = high;
  return s;
}

// Finite ends are not enough: the step between codes is computed from high - low, and -1e308 to
// 1e308 overflows to infinity there. Equal ends pass, giving a range of width zero.
write_status judge_range(std::int64_t channel, double low, double high) {
  if (!std::isfinite(low) || !std::isfinite(high))
    return range_fault(write_fault::range_not_finite, channel, low, high);
  if (low > high) return range_fault(write_fault::range_reversed, channel, low, high);
  if (!std::isfinite(high - low)) return range_fault(write_fault::range_too_wide, channel, low, high);
  return {};
}

// Refuses a finite double that turns infinite when narrowed to the header's float, 1e39 for one.
// Infinities and NaN given as such pass. `which` goes out in the size field: 0 for the increment,
// 1 for the start.
write_status judge_wide_number(double v, std::int64_t which) {
  if (std::isfinite(v) && std::isinf(static_cast<float>(v))) {
    write_status s = write_refusal(write_fault::number_beyond_float32);
    s.size = which;
    s.value = v;
    return s;
  }
  return {};
}

// How many channels have a name and range of their own in the header. Past max_stored_channels
// (64) one entry stands for all of them: 64 channels give 64, 65 give 1. Elsewhere a result below
// nchan is the test for such an ensemble.
std::int64_t stored_count(std::int64_t nchan) {
  return nchan > static_cast<std::int64_t>(max_stored_channels) ? 1 : nchan;
}

// A native header's bytes, as the header writer writes them.
bool header_bytes(const qvr_details& d, std::int32_t version, std::vector<unsigned char>& bytes) {
  // The spare 64 bytes leave room past the longest header, also for the zero byte that fmemopen
  // adds after the data on a flush.
  bytes.assign(most_header_bytes + 64, 0);
#ifdef _WIN32
  // Windows has no fmemopen, so the header goes through a temporary file there and is read back
  // below.
  std::FILE* f = std::tmpfile();
#else
  std::FILE* f = fmemopen(bytes.data(), bytes.size(), "wb");
#endif
  if (f == nullptr) return false;
  bool ok = write_qvr_details(f, d, version);
  // The flush runs even after a failed write and its result counts too: the stream buffers, so the
  // bytes may reach memory, or fail to, only now. The size is taken after it.
  ok = std::fflush(f) == 0 && ok;
  const long size = std::ftell(f);
#ifdef _WIN32
  std::rewind(f);
  ok = ok && size >= 0 &&
       std::fread(bytes.data(), 1, static_cast<std::size_t>(size), f) == static_cast<std::size_t>(size);
#endif
  std::fclose(f);
  if (!ok || size < 0) return false;
  bytes.resize(static_cast<std::size_t>(size));
  return true;
}

}  // namespace

// Checks everything that can be told without seeing a sample, and returns the first fault found.
// The order matters: counts are proven to lie in range before the shape, the texts and the
// per-channel lists are measured against them.
write_status judge_case_description(const case_description& desc, sample_values values, bool whole_case) {
  if (desc.version != 2 && desc.version != 3) return counts_fault(write_fault::bad_version, desc.version, 0);
  if (!is_sample_format(desc.format)) {
    write_status s = write_refusal(write_fault::bad_format);
    s.format = desc.format;
    return s;
  }
  // Zero is allowed on every axis here; such a case has a header and an empty block.
  for (const std::int64_t n : {desc.nchan, desc.length, desc.nrlzns}) {
    if (n < 0) return counts_fault(write_fault::bad_shape, desc.version == 3 ? desc.ndim : 2, desc.nrlzns);
    if (n > most_per_axis) return counts_fault(write_fault::too_many_per_axis, n, most_per_axis);
  }
  if (desc.version == 2 && desc.nrlzns != 1)
    return counts_fault(write_fault::realisations_need_version_3, desc.nrlzns, 1);
  // Version 3 with two dimensions has no place for a realisation count above one: ndim 2 with 4
  // realisations is refused, ndim 3 with 1 is accepted.
  const bool shaped =
      desc.version == 2 ? desc.nrlzns == 1 && desc.ndim == 2 : desc.ndim == 3 || (desc.ndim == 2 && desc.nrlzns <= 1);
  if (!shaped) return counts_fault(write_fault::bad_shape, desc.ndim, desc.nrlzns);

  write_status s = judge_text(desc.domain_name, text_field::domain_name, domain_name_size);
  if (!s.ok()) return s;
  s = judge_text(desc.comment, text_field::comment, comment_size);
  if (!s.ok()) return s;
  if (desc.wide_numbers) {
    s = judge_wide_number(desc.incr_wide, 0);
    if (s.ok()) s = judge_wide_number(desc.start_wide, 1);
    if (!s.ok()) return s;
  }

  // From here on `ensemble` means that all channels share one stored name and one stored range.
  const std::int64_t m = stored_count(desc.nchan);
  const bool ensemble = m < desc.nchan;
  // A list may be left out, or have one entry per channel; an ensemble may also give its shared
  // entry once. So 3 channels take 0 or 3 entries, and 100 channels take 0, 1 or 100.
  const auto count_fits = [&](std::size_t given) {
    return given == 0 || static_cast<std::int64_t>(given) == desc.nchan || (ensemble && given == 1);
  };
  if (!count_fits(desc.name_count))
    return counts_fault(write_fault::wrong_name_count, static_cast<std::int64_t>(desc.name_count), desc.nchan);
  for (std::size_t k = 0; k < desc.name_count; ++k) {
    s = judge_text(desc.names[k], text_field::channel_name, chan_name_size, static_cast<std::int64_t>(k));
    if (!s.ok()) return s;
    // Only the first name is stored for an ensemble, so a differing one would be lost without
    // notice.
    if (ensemble && desc.names[k] != desc.names[0]) {
      s = write_refusal(write_fault::ensemble_names_differ);
      s.other_channel = 0;
      s.channel = static_cast<std::int64_t>(k);
      return s;
    }
  }
  if (!count_fits(desc.range_count))
    return counts_fault(write_fault::wrong_range_count, static_cast<std::int64_t>(desc.range_count), desc.nchan);
  const bool scaled = desc.format == format_scaled_u16;
  for (std::size_t k = 0; k < desc.range_count; ++k) {
    // Ranges matter to the encoding of scaled samples alone; for the other formats they are stored
    // as given, not finite or reversed ones included.
    if (scaled) {
      s = judge_range(static_cast<std::int64_t>(k), desc.mins[k], desc.maxs[k]);
      if (!s.ok()) return s;
    }
    // Compared bit by bit, not by value: two NaNs of the same pattern agree, which == would deny,
    // while 0.0 and -0.0 differ.
    if (ensemble && (std::memcmp(&desc.mins[k], &desc.mins[0], sizeof(double)) != 0 ||
                     std::memcmp(&desc.maxs[k], &desc.maxs[0], sizeof(double)) != 0)) {
      s = write_refusal(write_fault::ensemble_ranges_differ);
      s.other_channel = 0;
      s.channel = static_cast<std::int64_t>(k);
      return s;
    }
  }
  // Codes decode into ranges that only the caller knows; values are coded
  // into the data's own ranges only when the whole case is seen first.
  if (scaled && desc.range_count == 0 && (values == sample_values::stored || !whole_case))
    return write_refusal(write_fault::ranges_needed);
  return {};
}

// A tile size of zero or less stands for the default.
case_writer::case_writer(qvr_output& out, const task_runner* runner, std::int64_t tile_bytes)
    : out_(out), work_{runner, tile_bytes > 0 ? tile_bytes : default_tile_bytes} {}

// Describes the open case to the row routines, from the rows already written on. It fills the
// caller's array with one encoding per stored channel, at most max_stored_channels of them; the
// last field tells that they all share the first.
rows_case case_writer::rows_case_for(sample_encoding* encodings) const {
  const std::int64_t m = stored_count(nchan_);
  for (std::int64_t k = 0; k < m; ++k) encodings[k] = encoding_for(static_cast<std::int32_t>(k));
  return {details_.format, nchan_, nrlzns_, length_, written_, block_start_, encodings, m < nchan_};
}

// The index of a channel's name, range and encoding. Every channel of an ensemble maps to slot 0;
// using the channel number itself would run past the stored arrays.
std::int32_t case_writer::slot_of(std::int64_t channel) const {
  return nchan_ > static_cast<std::int64_t>(max_stored_channels) ? 0 : static_cast<std::int32_t>(channel);
}

// The last field is the step between neighbouring 16-bit codes: a range from 0 to 10 gives 10 /
// 65535, about 0.00015. It reads the ranges in details_, so those must be settled before scaled
// samples are encoded.
sample_encoding case_writer::encoding_for(std::int32_t slot) const {
  const double low = details_.chan_min[slot];
  const double high = details_.chan_max[slot];
  return {details_.format, values_ == sample_values::stored, low, high, (high - low) / 65535.0};
}

// Runs when the case starts and again from end() once ranges are known. The second header must be
// as long as the first, or it would run into the samples; it is, because only the range values
// have changed and each takes a fixed number of bytes.
write_status case_writer::write_header() {
  std::vector<unsigned char> bytes;
  if (!header_bytes(details_, details_.version, bytes)) {
    write_status s = write_refusal(write_fault::write_failed);
    s.system_error = errno != 0 ? errno : EIO;
    return s;
  }
  block_start_ = case_start_ + static_cast<std::int64_t>(bytes.size());
  return out_.write_at(case_start_, bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

namespace {

// An empty text may have no storage at all: nothing is copied from it.
template <typename Text>
void copy_text(char* field, const Text& text) {
  if (text.size() > 0) std::memcpy(field, text.data(), text.size());
}

}  // namespace

// Sets up the state for a new case without touching the file; open_ stays false until start() has
// written the header. The description is judged before any member changes.
write_status case_writer::prepare(const case_description& desc, sample_values values, bool whole_case) {
  if (!out_.is_open()) return write_refusal(write_fault::writer_closed);
  if (open_) return write_refusal(write_fault::case_already_open);
  write_status s = judge_case_description(desc, values, whole_case);
  if (!s.ok()) return s;

  // Starting from a fresh record clears what the last case left in it. copy_text writes no
  // terminators: they are the zeros already standing after each text, for which judge_text kept a
  // byte free.
  details_ = qvr_details{};
  details_.version = desc.version;
  details_.ndim = desc.version == 3 ? desc.ndim : 2;
  details_.nrlzns = static_cast<std::int32_t>(desc.nrlzns);
  details_.nchan = static_cast<std::int32_t>(desc.nchan);
  details_.length = static_cast<std::int32_t>(desc.length);
  details_.format = desc.format;
  copy_text(details_.domain_name, desc.domain_name);
  copy_text(details_.comment, desc.comment);
  details_.incr = desc.wide_numbers ? static_cast<float>(desc.incr_wide) : desc.incr;
  details_.start = desc.wide_numbers ? static_cast<float>(desc.start_wide) : desc.start;
  // For an ensemble this copies the first entry only, which the judging has shown to be equal to
  // all others given.
  const std::int64_t m = stored_count(desc.nchan);
  for (std::int64_t k = 0; k < m; ++k) {
    if (desc.name_count > 0) copy_text(details_.chan_name[k], desc.names[k]);
    details_.chan_min[k] = desc.range_count > 0 ? desc.mins[k] : 0.0;
    details_.chan_max[k] = desc.range_count > 0 ? desc.maxs[k] : 0.0;
    // An empty range, low above high, so that the first value to widen it sets both ends. A
    // channel that still has low above high at the end was widened by nothing.
    low_[k] = std::numeric_limits<double>::infinity();
    high_[k] = -std::numeric_limits<double>::infinity();
  }
  ranges_given_ = desc.range_count > 0;
  values_ = values;
  nrlzns_ = desc.nrlzns;
  nchan_ = desc.nchan;
  length_ = desc.length;
  samples_ = sample_count(details_);
  block_bytes_ = native_block_bytes(details_);
  written_ = 0;
  block_mode_ = rows_mode_ = false;
  partial_bytes_.clear();
  // Every case is appended, and this offset is also where start() and drop() cut the file when the
  // case fails.
  case_start_ = out_.end();
  // Staying below half of the 64-bit range leaves room for the header and for the sums of offsets
  // made later. It also catches products that saturated in sample_count or native_block_bytes.
  if (block_bytes_ >= saturated_size / 2 - case_start_)
    return counts_fault(write_fault::too_many_per_axis, samples_, most_per_axis);
  // The scratch is kept from case to case and allocated once.
  if (scratch_.size() < scratch_bytes) scratch_.resize(scratch_bytes);
  return {};
}

write_status case_writer::start() {
  // A header written in part is cut off again. The failure of the header is what the caller gets,
  // whatever the cut comes to, and the case is not open afterwards.
  const write_status s = write_header();
  if (!s.ok()) {
    const write_status cut = out_.resize(case_start_);
    (void)cut;
    return s;
  }
  open_ = true;
  return {};
}

write_status case_writer::begin(const case_description& desc, sample_values values) {
  // Passing false for whole_case makes scaled values need their ranges up front: samples arriving
  // piece by piece would have to be coded before the data's extremes are known.
  const write_status s = prepare(desc, values, false);
  return s.ok() ? start() : s;
}

template <typename T>
write_status case_writer::write_whole(const case_description& desc, const sample_rows<T>& rows, sample_values values) {
  // Nothing reaches the file until start(), so a refusal of the shape, a value or a range leaves
  // the file as it was.
  write_status s = prepare(desc, values, true);
  if (!s.ok()) return s;
  if (rows.rows != desc.length) return counts_fault(write_fault::too_many_samples, rows.rows, desc.length);
  // Scaled values are coded into the data's own ranges where none are
  // given: every value judged first, the ranges then known.
  const bool take_ranges = desc.format == format_scaled_u16 && desc.range_count == 0;
  s = judge_rows(rows, take_ranges);
  if (!s.ok()) return s;
  if (take_ranges) {
    for (std::int64_t k = 0; k < stored_count(nchan_); ++k) {
      // A channel that no value widened gets the range 0 to 0. The others get their own extremes,
      // which judge_range must still accept: finite values can lie too far apart for a finite
      // width.
      const bool any = low_[k] <= high_[k];
      details_.chan_min[k] = any ? low_[k] : 0.0;
      details_.chan_max[k] = any ? high_[k] : 0.0;
      s = judge_range(nchan_ > static_cast<std::int64_t>(max_stored_channels) ? -1 : k, details_.chan_min[k],
                      details_.chan_max[k]);
      if (!s.ok()) return s;
    }
    // Set before the rows are encoded, so that put_rows does not gather ranges again and end()
    // does not rewrite the header.
    ranges_given_ = true;
  }
  s = start();
  if (!s.ok()) return s;
  rows_mode_ = true;
  s = put_rows(rows);
  if (!s.ok()) {
    drop();
    return s;
  }
  return end();
}

template <typename T>
write_status case_writer::judge_rows(const sample_rows<T>& rows, bool take_ranges) {
  // Works on copies of the ranges and takes them over only on success. The call below needs its
  // leading :: because this member hides the free function of the same name.
  sample_encoding encodings[max_stored_channels];
  value_range ranges[max_stored_channels];
  const std::int64_t m = stored_count(nchan_);
  for (std::int64_t k = 0; k < m; ++k) ranges[k] = {low_[k], high_[k]};
  const write_status s =
      ::judge_rows(rows_case_for(encodings), work_, rows, take_ranges, take_ranges ? ranges : nullptr);
  if (s.ok() && take_ranges)
    for (std::int64_t k = 0; k < m; ++k) {
      low_[k] = ranges[k].low;
      high_[k] = ranges[k].high;
    }
  return s;
}

template <typename T>
write_status case_writer::write_rows(const sample_rows<T>& rows) {
  if (!open_) return write_refusal(write_fault::no_case_open);
  if (block_mode_) return write_refusal(write_fault::case_already_open);
  // written_ never passes length_, so the subtraction cannot overflow, as adding a huge row count
  // to written_ could.
  if (rows.rows < 0 || rows.rows > length_ - written_)
    return counts_fault(write_fault::too_many_samples, written_ + rows.rows, length_);
  const write_status judged = judge_rows(rows, false);
  if (!judged.ok()) return judged;
  // Set after the judging, so a refused first call does not yet bind the case to rows. A write
  // that fails later may have left some channels longer than others, hence the whole case is
  // dropped.
  rows_mode_ = true;
  const write_status s = put_rows(rows);
  if (!s.ok()) drop();
  return s;
}

template <typename T>
write_status case_writer::put_rows(const sample_rows<T>& rows) {
  // Without channels or realisations there is nothing to store, but the rows still count, or end()
  // would call the case incomplete.
  if (rows.rows == 0 || nchan_ == 0 || nrlzns_ == 0) {
    written_ += rows.rows;
    return {};
  }
  // Channels of bits need not start on a byte, so neighbouring runs can share one and are put one
  // at a time. With length 10 and 4 rows written, channel 1 of the first realisation goes on at
  // sample 14, which is bit 6 of byte 1.
  if (details_.format == format_bitmap) {
    for (std::int64_t r = 0; r < nrlzns_; ++r)
      for (std::int64_t c = 0; c < nchan_; ++c) {
        const T* p = rows.data + c * rows.channel_stride + r * rows.realisation_stride;
        const write_status s =
            put_run((r * nchan_ + c) * length_ + written_, p, rows.sample_stride, rows.rows, slot_of(c));
        if (!s.ok()) return s;
      }
    written_ += rows.rows;
    return {};
  }

  // As in judge_rows, the ranges are widened in copies, taken over once the rows are written, and
  // not gathered at all where the caller gave them.
  sample_encoding encodings[max_stored_channels];
  value_range ranges[max_stored_channels];
  const std::int64_t m = stored_count(nchan_);
  for (std::int64_t k = 0; k < m; ++k) ranges[k] = {low_[k], high_[k]};
  const write_status s =
      encode_rows(rows_case_for(encodings), work_, rows, out_, scratch_, ranges_given_ ? nullptr : ranges);
  if (!s.ok()) return s;
  if (!ranges_given_)
    for (std::int64_t k = 0; k < m; ++k) {
      low_[k] = ranges[k].low;
      high_[k] = ranges[k].high;
    }
  written_ += rows.rows;
  return {};
}

template <typename T>
write_status case_writer::put_run(std::int64_t first, const T* values, std::ptrdiff_t stride, std::int64_t count,
                                  std::int32_t slot) {
  if (details_.format == format_bitmap) {
    // Bits in pieces that fill the scratch, each starting in its byte where
    // the run does.
    const std::int64_t most_bits = static_cast<std::int64_t>(scratch_bytes - 1) * 8;
    // A piece may start up to 7 bits into its first byte; the byte held back in most_bits is room
    // for that. With 4194303 * 8 bits from bit 7 on, the byte count below comes to exactly the
    // 4194304 of the scratch.
    for (std::int64_t done = 0; done < count;) {
      const std::int64_t g = first + done;
      const std::int64_t n = count - done < most_bits ? count - done : most_bits;
      const std::int64_t bytes = (g % 8 + n + 7) / 8;
      // Cleared for each piece, since the block's last byte can go out whole with bits in it that
      // belong to no sample.
      std::memset(scratch_.data(), 0, static_cast<std::size_t>(bytes));
      encode_bits(values + done * stride, stride, n, g % 8, scratch_.data());
      if (!ranges_given_) widen_range(values + done * stride, stride, n, low_[slot], high_[slot]);
      const write_status s = put_bits(g, n);
      if (!s.ok()) return s;
      done += n;
    }
    return {};
  }
  // Other formats have whole bytes per element, so a run goes straight to its place in the block,
  // in pieces of at most 2097152 elements for a 16-bit format.
  const std::int64_t size = element_size(details_.format);
  const std::int64_t most = static_cast<std::int64_t>(scratch_bytes) / size;
  const sample_encoding e = encoding_for(slot);
  for (std::int64_t done = 0; done < count;) {
    const std::int64_t n = count - done < most ? count - done : most;
    encode_elements(e, values + done * stride, stride, n, scratch_.data());
    if (!ranges_given_) widen_range(values + done * stride, stride, n, low_[slot], high_[slot]);
    const write_status s = out_.write_at(block_start_ + (first + done) * size, scratch_.data(), n * size);
    if (!s.ok()) return s;
    done += n;
  }
  return {};
}

// Bits [first_bit, first_bit + count) of the block, encoded into the
// scratch from its first byte on (which holds the bit first_bit % 8 on).
// Whole bytes go to the file; a byte this run fills only in part waits for
// the runs that fill the rest.
write_status case_writer::put_bits(std::int64_t first_bit, std::int64_t count) {
  // Example: a block of 20 samples and a run of 10 bits from bit 5 on. The run touches (5 + 10 +
  // 7) / 8 = 2 bytes, with masks 0xE0 and 0x7F; neither byte is full, so both wait in
  // partial_bytes_. The block's last byte, number 2, holds 4 samples and is full at 0x0F.
  const std::int64_t first_byte = first_bit / 8;
  const std::int64_t bytes = (first_bit % 8 + count + 7) / 8;
  const std::int64_t last_byte_of_block = (samples_ - 1) / 8;
  const auto full_mask = [&](std::int64_t b) -> unsigned {
    return b == last_byte_of_block && samples_ % 8 != 0 ? (1u << (samples_ % 8)) - 1u : 0xFFu;
  };
  const auto mask_of = [&](std::int64_t j) -> unsigned {
    const std::int64_t b = first_byte + j;
    const std::int64_t lo = first_bit > b * 8 ? first_bit - b * 8 : 0;
    const std::int64_t end = first_bit + count;
    const std::int64_t hi = end < (b + 1) * 8 ? end - b * 8 : 8;
    return ((1u << hi) - 1u) & ~((1u << lo) - 1u);
  };
  const auto merge = [&](std::int64_t j) -> write_status {
    const std::int64_t b = first_byte + j;
    const unsigned mask = mask_of(j);
    // first gathers the bits and second the mask of those that have arrived. Once the mask is full
    // the byte is written and forgotten, so the map holds no more than the bytes still shared
    // between runs.
    auto& held = partial_bytes_[b];
    held.first = static_cast<unsigned char>(held.first | (scratch_[static_cast<std::size_t>(j)] & mask));
    held.second = static_cast<unsigned char>(held.second | mask);
    if (held.second != full_mask(b)) return {};
    // Copied out first, because erasing the entry ends the life of what `held` refers to.
    const unsigned char done = held.first;
    partial_bytes_.erase(b);
    return out_.write_at(block_start_ + b, &done, 1);
  };
  const bool head_partial = mask_of(0) != full_mask(first_byte);
  // A run inside a single byte is dealt with as its head; without the test on `bytes` it would be
  // merged a second time as the tail.
  const bool tail_partial = bytes > 1 && mask_of(bytes - 1) != full_mask(first_byte + bytes - 1);
  const std::int64_t whole_from = head_partial ? 1 : 0;
  const std::int64_t whole_to = tail_partial ? bytes - 1 : bytes;
  write_status s;
  if (head_partial) s = merge(0);
  if (s.ok() && tail_partial) s = merge(bytes - 1);
  if (s.ok() && whole_to > whole_from)
    s = out_.write_at(block_start_ + first_byte + whole_from, scratch_.data() + whole_from, whole_to - whole_from);
  return s;
}

template <typename T>
write_status case_writer::write_samples(const T* values, std::int64_t count) {
  // Takes the next `count` samples in block order: all of one channel, then the next channel, then
  // the next realisation. Calls may stop anywhere, even inside a channel.
  if (!open_) return write_refusal(write_fault::no_case_open);
  if (rows_mode_) return write_refusal(write_fault::case_already_open);
  if (count < 0 || count > samples_ - written_)
    return counts_fault(write_fault::too_many_block_samples, written_ + count, samples_);
  // Judged, then written, one channel's stretch at a time.
  const auto each_stretch = [&](auto&& act) -> write_status {
    // Cuts the samples where channels end, since ranges and encodings change there. With length
    // 100, 250 samples written and 100 given, the stretches are 250 to 299 and 300 to 349. An
    // empty case never divides by its zero length: its count can only be 0 and the loop does not
    // run.
    for (std::int64_t done = 0; done < count;) {
      const std::int64_t k = written_ + done;
      const std::int64_t channel_end = (k / length_ + 1) * length_;
      const std::int64_t n = channel_end - k < count - done ? channel_end - k : count - done;
      const write_status s = act(k, done, n);
      if (!s.ok()) return s;
      done += n;
    }
    return {};
  };
  write_status judged = each_stretch([&](std::int64_t k, std::int64_t done, std::int64_t n) {
    // In the example above with 2 channels, sample 250 lies in channel 2 % 2 = 0 and in
    // realisation 250 / 200 = 1. The indices reported start from zero, and the realisation is -1
    // where the case has no more than one.
    const std::int64_t c = (k / length_) % nchan_;
    const sample_encoding e = encoding_for(slot_of(c));
    write_fault why = write_fault::none;
    const std::int64_t bad = first_refused(e, values + done, 1, n, why);
    if (bad == n) return write_status{};
    write_status s = write_refusal(why);
    s.sample = (k + bad) % length_;
    s.channel = c;
    s.realisation = nrlzns_ > 1 ? (k + bad) / (length_ * nchan_) : -1;
    s.value = static_cast<double>(values[done + bad]);
    s.format = details_.format;
    s.low = e.low;
    s.high = e.high;
    return s;
  });
  if (!judged.ok()) return judged;
  // All stretches have passed by now. written_ moves only after the last is put, because
  // each_stretch counts its positions from it.
  block_mode_ = true;
  const write_status put = each_stretch([&](std::int64_t k, std::int64_t done, std::int64_t n) {
    return put_run(k, values + done, 1, n, slot_of((k / length_) % nchan_));
  });
  if (!put.ok()) {
    drop();
    return put;
  }
  written_ += count;
  return {};
}

// Fills what is left of the case with zero bytes and counts it as written, so that end() accepts
// it.
write_status case_writer::write_zeros() {
  if (!open_) return write_refusal(write_fault::no_case_open);
  // Bytes still waiting for bits hold what they have; the rest are zeros.
  for (const auto& held : partial_bytes_) {
    const write_status s = out_.write_at(block_start_ + held.first, &held.second.first, 1);
    if (!s.ok()) return s;
  }
  partial_bytes_.clear();
  // The zeros are samples too, so every channel's gathered range is widened to take in 0; an
  // untouched one becomes 0 to 0. Scaled cases never come this way, as their ranges are settled
  // before they open.
  if (!ranges_given_ && written_ < (rows_mode_ ? length_ : samples_)) {
    for (std::int64_t k = 0; k < stored_count(nchan_); ++k) {
      low_[k] = low_[k] < 0 ? low_[k] : 0;
      high_[k] = high_[k] > 0 ? high_[k] : 0;
    }
  }
  // In rows mode written_ counts rows and reaches length_; otherwise it counts samples of the
  // whole block. A case with nothing written yet becomes a block-order one.
  written_ = rows_mode_ ? length_ : samples_;
  block_mode_ = !rows_mode_;
  const std::int64_t end = block_start_ + block_bytes_;
  // The file is only ever lengthened here: a run of the last channel may have taken it to the
  // block's end already.
  return out_.end() < end ? out_.resize(end) : write_status{};
}

write_status case_writer::end() {
  if (!open_) return write_refusal(write_fault::no_case_open);
  // A case that got no samples by either way is measured in samples, so an empty one ends well and
  // any other is dropped as incomplete.
  const std::int64_t wanted = rows_mode_ ? length_ : samples_;
  if (written_ < wanted) {
    drop();
    return counts_fault(rows_mode_ ? write_fault::case_incomplete : write_fault::block_incomplete, written_, wanted);
  }
  // The ranges were not known when the header was first written, so it is written again over the
  // first one, now with the extremes of the data.
  if (!ranges_given_) {
    for (std::int64_t k = 0; k < stored_count(nchan_); ++k) {
      const bool any = low_[k] <= high_[k];
      details_.chan_min[k] = any ? low_[k] : 0.0;
      details_.chan_max[k] = any ? high_[k] : 0.0;
    }
    const write_status s = write_header();
    if (!s.ok()) {
      drop();
      return s;
    }
  }
  const std::int64_t end = block_start_ + block_bytes_;
  if (out_.end() < end) {
    const write_status s = out_.resize(end);
    if (!s.ok()) {
      drop();
      return s;
    }
  }
  open_ = false;
  return {};
}

// Gives up the open case: cutting at case_start_ removes its header and samples and leaves the
// cases before it. Without an open case it does nothing, so a second call cannot cut a finished
// one. The result of the cut is ignored because the callers report the failure that led here.
void case_writer::drop() {
  if (!open_) return;
  open_ = false;
  partial_bytes_.clear();
  const write_status cut = out_.resize(case_start_);
  (void)cut;
}

template <typename T>
write_status write_case(qvr_output& out, const case_description& desc, const sample_rows<T>& rows, sample_values values,
                        const task_runner* runner) {
  // The writer lives for this one case: write_whole either ends it or leaves the file without it.
  case_writer w(out, runner);
  return w.write_whole(desc, rows, values);
}

// The templates are defined in this source file, so other files can link only against the sample
// types instantiated here. A new type needs a line for each of the four templates below.
template write_status case_writer::write_rows(const sample_rows<double>&);
template write_status case_writer::write_rows(const sample_rows<float>&);
template write_status case_writer::write_rows(const sample_rows<std::int8_t>&);
template write_status case_writer::write_rows(const sample_rows<std::int16_t>&);
template write_status case_writer::write_rows(const sample_rows<std::uint16_t>&);
template write_status case_writer::write_rows(const sample_rows<std::uint8_t>&);
template write_status case_writer::write_samples(const double*, std::int64_t);
template write_status case_writer::write_samples(const float*, std::int64_t);
template write_status case_writer::write_samples(const std::int8_t*, std::int64_t);
template write_status case_writer::write_samples(const std::int16_t*, std::int64_t);
template write_status case_writer::write_samples(const std::uint16_t*, std::int64_t);
template write_status case_writer::write_samples(const std::uint8_t*, std::int64_t);
template write_status case_writer::write_whole(const case_description&, const sample_rows<double>&, sample_values);
template write_status case_writer::write_whole(const case_description&, const sample_rows<float>&, sample_values);
template write_status case_writer::write_whole(const case_description&, const sample_rows<std::int8_t>&, sample_values);
template write_status case_writer::write_whole(const case_description&, const sample_rows<std::int16_t>&,
                                               sample_values);
template write_status case_writer::write_whole(const case_description&, const sample_rows<std::uint16_t>&,
                                               sample_values);
template write_status case_writer::write_whole(const case_description&, const sample_rows<std::uint8_t>&,
                                               sample_values);
template write_status write_case(qvr_output&, const case_description&, const sample_rows<double>&, sample_values,
                                 const task_runner*);
template write_status write_case(qvr_output&, const case_description&, const sample_rows<float>&, sample_values,
                                 const task_runner*);
template write_status write_case(qvr_output&, const case_description&, const sample_rows<std::int8_t>&, sample_values,
                                 const task_runner*);
template write_status write_case(qvr_output&, const case_description&, const sample_rows<std::int16_t>&, sample_values,
                                 const task_runner*);
template write_status write_case(qvr_output&, const case_description&, const sample_rows<std::uint16_t>&, sample_values,
                                 const task_runner*);
template write_status write_case(qvr_output&, const case_description&, const sample_rows<std::uint8_t>&, sample_values,
                                 const task_runner*);
