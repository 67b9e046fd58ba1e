#include "case_windows.h"

namespace {

// first, first + 1, ... into `numbers`, reused from one read to the next.
const std::int64_t* counted_from(std::vector<std::int64_t>& numbers, std::int64_t first, std::int64_t count) {
  numbers.resize(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) numbers[static_cast<std::size_t>(i)] = first + i;
  return numbers.data();
}

}  // namespace

case_windows::case_windows(const indexed_file& file, std::size_t index, const byte_source& source,
                           const conversion_plan& plan, value_kind kind)
    : file_(file),
      index_(index),
      source_(source),
      plan_(plan),
      kind_(kind),
      length_(file.shape(index).length),
      nchan_(file.shape(index).nchan),
      nrlzns_(file.shape(index).nrlzns),
      value_bytes_(value_bytes(file.shape(index).format, kind)) {}

bool case_windows::read(std::int64_t first, std::int64_t count, void* out) {
  auto* at = static_cast<unsigned char*>(out);
  while (count > 0) {
    const std::int64_t column = first / length_;
    const std::int64_t sample = first % length_;
    const std::int64_t channel = column % nchan_;
    const std::int64_t realisation = column / nchan_;
    std::int64_t taken;
    bool read;
    if (sample != 0 || count < length_) {
      // Part of one column.
      taken = length_ - sample < count ? length_ - sample : count;
      read = read_rectangle(sample, sample + taken, channel, 1, realisation, 1, at);
    } else if (channel != 0 || count / length_ < nchan_) {
      // Whole columns of one realisation.
      const std::int64_t columns = nchan_ - channel < count / length_ ? nchan_ - channel : count / length_;
      taken = columns * length_;
      read = read_rectangle(0, length_, channel, columns, realisation, 1, at);
    } else {
      const std::int64_t realisations = count / (length_ * nchan_);
      taken = realisations * nchan_ * length_;
      read = read_rectangle(0, length_, 0, nchan_, realisation, realisations, at);
    }
    if (!read) return false;
    at += static_cast<std::size_t>(taken) * value_bytes_;
    first += taken;
    count -= taken;
  }
  return true;
}

bool case_windows::read_rectangle(std::int64_t start, std::int64_t stop, std::int64_t channel, std::int64_t channels,
                                  std::int64_t realisation, std::int64_t realisations, unsigned char* out) {
  const bool every_realisation = realisation == 0 && realisations == nrlzns_;
  const window_request request{start,
                               stop,
                               counted_from(channels_, channel, channels),
                               static_cast<std::size_t>(channels),
                               every_realisation,
                               every_realisation ? nullptr : counted_from(realisations_, realisation, realisations),
                               every_realisation ? 0 : static_cast<std::size_t>(realisations),
                               kind_,
                               out};
  const window_result r = file_.read(source_, index_, request, plan_);
  if (r.refusal != recall_refusal::none || r.not_carried) return false;
  elements_wanted_ = r.read.elements_wanted;
  if (elements_read_ < 0 || r.read.elements_read < elements_read_) elements_read_ = r.read.elements_read;
  zero_values_ += r.zero_values;
  return true;
}
