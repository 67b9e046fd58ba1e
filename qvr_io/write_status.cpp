#include "write_status.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// What a text's conversions take, in order.
enum class text_args : std::uint8_t {
  none,
  system_error,      // %s: the system's reason
  format,            // %d: the format code
  count,             // %lld: the size
  counts,            // %lld %lld: the size, the limit
  field,             // %s %lld %lld: the field's name, its size, its limit
  field_only,        // %s: the field's name
  header_number,     // %s %s: the increment or the start, its value
  channel_range,     // %s: the channel, %.17g %.17g: its range
  channel_pair,      // %lld %lld: two channels
  sample_value,      // %s: the sample, %s: its value
  sample_in_range,   // %s %s, then %.17g %.17g: the channel's range
  sample_of_format,  // %s %s, then %s: the format's name
};

struct fault_text {
  write_fault fault;
  text_args args;
  const char* text;
};

constexpr fault_text fault_texts[] = {
    {write_fault::none, text_args::none, "written"},
    {write_fault::bad_version, text_args::count,
     "header version %lld cannot be written: the writer writes versions 2 and 3"},
    {write_fault::bad_format, text_args::format,
     "format %d is none of the five: 1 (int8), 2 (int16), 4 (float32), -2 (scaled), -1 (bitmap)"},
    {write_fault::bad_shape, text_args::counts,
     "a case of %lld dimensions cannot be written: a case has 2, or 3 with realisations (of which it has %lld)"},
    {write_fault::realisations_need_version_3, text_args::count,
     "header version 2 holds one realisation, not %lld: realisations need version 3"},
    {write_fault::too_many_per_axis, text_args::counts,
     "a size of %lld cannot be written: a header holds at most %lld samples, channels or realisations"},
    {write_fault::text_too_long, text_args::field, "the %s is %lld bytes long, and it holds at most %lld"},
    {write_fault::text_has_zero_byte, text_args::field_only, "the %s holds a zero byte, where a reader would end it"},
    {write_fault::number_beyond_float32, text_args::header_number, "the %s %s is beyond the range of float32"},
    {write_fault::wrong_name_count, text_args::counts,
     "%lld channel names were given for %lld channels (a case of more than 64 channels stores one)"},
    {write_fault::wrong_range_count, text_args::counts,
     "%lld channel minima or maxima were given for %lld channels (a case of more than 64 channels stores one)"},
    {write_fault::ensemble_names_differ, text_args::channel_pair,
     "channels %lld and %lld have different names, and a case of more than 64 channels stores one name for all"},
    {write_fault::ensemble_ranges_differ, text_args::channel_pair,
     "channels %lld and %lld have different ranges, and a case of more than 64 channels stores one range for all"},
    {write_fault::range_not_finite, text_args::channel_range, "the range of %s, %.17g to %.17g, is not finite"},
    {write_fault::range_reversed, text_args::channel_range,
     "the range of %s runs from %.17g down to %.17g: its minimum must not be above its maximum"},
    {write_fault::range_too_wide, text_args::channel_range,
     "the range of %s, %.17g to %.17g, is wider than a double holds"},
    {write_fault::ranges_needed, text_args::none,
     "a scaled case written in blocks needs each channel's minimum and maximum before its samples"},
    {write_fault::value_not_integer, text_args::sample_of_format, "%s is %s, which %s does not hold"},
    {write_fault::value_not_bit, text_args::sample_value, "%s is %s, and a bitmap holds 0 and 1 only"},
    {write_fault::value_not_finite, text_args::sample_of_format,
     "%s is %s, which %s does not hold (only float32 holds NaN and infinities)"},
    {write_fault::value_outside_range, text_args::sample_in_range,
     "%s is %s, outside its channel's range %.17g to %.17g"},
    {write_fault::value_beyond_float32, text_args::sample_value, "%s is %s, beyond the range of float32"},
    {write_fault::code_not_held, text_args::sample_value,
     "%s is %s, which is no code of the scaled format (integers from 0 to 65535)"},
    {write_fault::too_many_samples, text_args::counts, "%lld samples per channel were given, and the case holds %lld"},
    {write_fault::too_many_block_samples, text_args::counts, "%lld samples were given, and the case holds %lld"},
    {write_fault::case_incomplete, text_args::counts,
     "the case was closed after %lld of its %lld samples per channel, and is not kept"},
    {write_fault::block_incomplete, text_args::counts,
     "the case was closed after %lld of its %lld samples, and is not kept"},
    {write_fault::no_case_open, text_args::none, "no case is open"},
    {write_fault::case_already_open, text_args::none, "a case is open: close it before the next"},
    {write_fault::writer_closed, text_args::none, "the file is closed"},
    {write_fault::cannot_create, text_args::system_error, "cannot be created: %s"},
    {write_fault::cannot_open, text_args::system_error, "cannot be opened for appending: %s"},
    {write_fault::append_not_qvr, text_args::none, "is no QVR file, and is left as it was"},
    {write_fault::append_damaged, text_args::count, "ends in a damaged case (case %lld), and is left as it was"},
    {write_fault::append_busy, text_args::none, "is being appended to by another writer, and is left as it was"},
    {write_fault::write_failed, text_args::system_error, "writing failed: %s; nothing of it is kept"},
    {write_fault::cannot_finish, text_args::system_error, "cannot be put in place: %s; nothing of it is kept"},
};

constexpr bool table_is_in_order() {
  for (std::size_t i = 0; i < sizeof fault_texts / sizeof fault_texts[0]; ++i)
    if (static_cast<std::size_t>(fault_texts[i].fault) != i) return false;
  return true;
}
static_assert(table_is_in_order(), "one text per fault, in the enum's order");

const char* format_name(std::int32_t format) {
  switch (format) {
    case 1: return "int8 (integers from -128 to 127)";
    case 2: return "int16 (integers from -32768 to 32767)";
    case 4: return "float32";
    case -2: return "the scaled format";
    case -1: return "a bitmap";
    default: return "this format";
  }
}

const char* field_name(text_field field) {
  switch (field) {
    case text_field::domain_name: return "domain name";
    case text_field::comment: return "comment";
    case text_field::channel_name: return "name of channel";
    case text_field::none: break;
  }
  return "text";
}

// "sample 3 of channel 1", "sample 3 of channel 1 in realisation 2".
void name_sample(const write_status& s, int base, char* out, std::size_t size) {
  if (s.realisation >= 0) {
    std::snprintf(out, size, "sample %lld of channel %lld in realisation %lld", static_cast<long long>(s.sample + base),
                  static_cast<long long>(s.channel + base), static_cast<long long>(s.realisation + base));
  } else {
    std::snprintf(out, size, "sample %lld of channel %lld", static_cast<long long>(s.sample + base),
                  static_cast<long long>(s.channel + base));
  }
}

void name_value(double v, char* out, std::size_t size) {
  if (std::isnan(v)) {
    std::snprintf(out, size, "NaN");
  } else if (std::isinf(v)) {
    std::snprintf(out, size, "%s", v > 0 ? "Inf" : "-Inf");
  } else {
    std::snprintf(out, size, "%.17g", v);
  }
}

}  // namespace

bool is_file_fault(write_fault fault) {
  return fault == write_fault::cannot_create || fault == write_fault::cannot_open ||
         fault == write_fault::append_not_qvr || fault == write_fault::append_damaged ||
         fault == write_fault::append_busy || fault == write_fault::write_failed || fault == write_fault::cannot_finish;
}

std::size_t describe_write_status(const write_status& s, int base, char* out, std::size_t size) {
  const fault_text& t = fault_texts[static_cast<std::size_t>(s.fault)];
  char sample[96];
  char value[40];
  char what[64];
  int n = 0;
  const auto ll = [](std::int64_t v) { return static_cast<long long>(v); };
  switch (t.args) {
    case text_args::none: n = std::snprintf(out, size, "%s", t.text); break;
    case text_args::system_error: n = std::snprintf(out, size, t.text, std::strerror(s.system_error)); break;
    case text_args::format: n = std::snprintf(out, size, t.text, static_cast<int>(s.format)); break;
    case text_args::count: n = std::snprintf(out, size, t.text, ll(s.size)); break;
    case text_args::counts: n = std::snprintf(out, size, t.text, ll(s.size), ll(s.limit)); break;
    case text_args::field:
      if (s.field == text_field::channel_name) {
        std::snprintf(what, sizeof what, "%s %lld", field_name(s.field), ll(s.channel + base));
      } else {
        std::snprintf(what, sizeof what, "%s", field_name(s.field));
      }
      n = std::snprintf(out, size, t.text, what, ll(s.size), ll(s.limit));
      break;
    case text_args::field_only:
      if (s.field == text_field::channel_name) {
        std::snprintf(what, sizeof what, "%s %lld", field_name(s.field), ll(s.channel + base));
      } else {
        std::snprintf(what, sizeof what, "%s", field_name(s.field));
      }
      n = std::snprintf(out, size, t.text, what);
      break;
    case text_args::header_number:
      name_value(s.value, value, sizeof value);
      n = std::snprintf(out, size, t.text, s.size == 0 ? "increment" : "start", value);
      break;
    case text_args::channel_range:
      if (s.channel < 0) {
        std::snprintf(what, sizeof what, "the channels");
      } else {
        std::snprintf(what, sizeof what, "channel %lld", ll(s.channel + base));
      }
      n = std::snprintf(out, size, t.text, what, s.low, s.high);
      break;
    case text_args::channel_pair:
      n = std::snprintf(out, size, t.text, ll(s.other_channel + base), ll(s.channel + base));
      break;
    case text_args::sample_value:
      name_sample(s, base, sample, sizeof sample);
      name_value(s.value, value, sizeof value);
      n = std::snprintf(out, size, t.text, sample, value);
      break;
    case text_args::sample_in_range:
      name_sample(s, base, sample, sizeof sample);
      name_value(s.value, value, sizeof value);
      n = std::snprintf(out, size, t.text, sample, value, s.low, s.high);
      break;
    case text_args::sample_of_format:
      name_sample(s, base, sample, sizeof sample);
      name_value(s.value, value, sizeof value);
      n = std::snprintf(out, size, t.text, sample, value, format_name(s.format));
      break;
  }
  return n < 0 ? 0 : static_cast<std::size_t>(n);
}
