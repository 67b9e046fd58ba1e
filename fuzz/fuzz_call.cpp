// The whole call through the stand-in host, with the input as the data file.
//
// Input: byte 0 picks the call form (bits 0-2), the number of outputs
// (bits 3-5, 0 to 7) and whether the host's text fetch copies nothing when a
// text does not fit, as Octave's does (bit 6); byte 1 is the case number
// (signed) or picks an option text; the rest is the file. Checked after every call: no descriptor left
// open, no misuse of the host, nothing left allocated after a success, the
// outputs a success must assign, an error text that is one of the module's
// own or the host's out-of-memory error, and at most one header rejection on
// standard output (the scan stops at the first).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "build_release.h"
#include "fuzz_check.h"
#include "memory_input.h"
#include "standin_host.h"

namespace {

using standin::value;

// Large enough for every seed (128 Ki samples), small enough that a hostile
// size ends quickly as the host's out-of-memory error.
constexpr std::size_t allocation_limit = std::size_t{1} << 20;
const char* const host_out_of_memory = "Out of memory.";

bool is_module_error(const std::string& text) {
  const release_texts& t = module_texts;
  for (const char* raised :
       {t.too_many_outputs, t.name_not_text, t.opening_file, t.bad_option, t.case_zero, t.error_reading_file,
        t.reading_data, t.case_too_large, t.file_changed, t.vms_format_1, t.vms_format_minus_2, t.vms_format_bitmap})
    if (text == raised) return true;
  return false;
}

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Nothing, or one rejection by the header reader.
bool is_header_rejection(const std::string& out) {
  if (out.empty()) return true;
  const release_texts& t = module_texts;
  for (const char* fixed : {t.bad_version, t.cut_short, t.negative_count, t.bad_vms_channel_count})
    if (out == fixed) return true;
  // The text messages show the field's earlier contents, which may hold a
  // line feed of their own: only the start and the end are fixed.
  for (const char* with_text : {t.domain_name_too_long, t.comment_too_long, t.channel_name_too_long}) {
    const std::string format = with_text;
    const std::string lead = format.substr(0, format.find("%s"));
    if (starts_with(out, lead.c_str()) && out.back() == '\n') return true;
  }
  return false;
}

enum class form { index, verbose, quiet, recall, three_inputs, odd_option };

form form_of(std::uint8_t b) {
  switch (b & 7) {
    case 0: return form::index;
    case 1: return form::verbose;
    case 2: return form::quiet;
    case 6: return form::three_inputs;
    case 7: return form::odd_option;
    default: return form::recall;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t b0 = size > 0 ? data[0] : 0;
  const std::uint8_t b1 = size > 1 ? data[1] : 0;
  const std::size_t skip = size < 2 ? size : 2;
  const std::string& name = memory_input_file(data + skip, size - skip);

  const form f = form_of(b0);
  const int nlhs = (b0 >> 3) & 7;
  const double case_number = static_cast<std::int8_t>(b1) + ((b0 & 7) == 5 ? 0.75 : 0.0);

  std::vector<value> inputs{value::make_text(name)};
  switch (f) {
    case form::index: break;
    case form::verbose: inputs.push_back(value::make_text("v")); break;
    case form::quiet: inputs.push_back(value::make_text("q")); break;
    case form::recall: inputs.push_back(value::make_scalar(case_number)); break;
    case form::three_inputs:
      inputs.push_back(value::make_scalar(case_number));
      inputs.push_back(value::make_scalar(1));
      break;
    case form::odd_option: {
      static const char* const options[] = {"verbose", "quiet", "", "x", "V", "1"};
      inputs.push_back(value::make_text(options[b1 % 6]));
      break;
    }
  }

  standin::call_options options;
  options.allocation_limit = allocation_limit;
  options.copy_nothing_when_text_too_long = (b0 & 0x40) != 0;
  const standin::call_result r = standin::call_quivload(nlhs, inputs, options);

  FUZZ_REQUIRE(r.descriptors_leaked == 0, "a descriptor was left open");
  FUZZ_REQUIRE(r.faults.empty(), r.faults.empty() ? "" : r.faults.front().c_str());
  FUZZ_REQUIRE(is_header_rejection(r.standard_output), "standard output is not one header rejection");

  if (r.error) {
    const std::string& e = *r.error;
    FUZZ_REQUIRE(is_module_error(e) || e == host_out_of_memory, e.c_str());
    if (build_release == qvr_release::v05_05)
      FUZZ_REQUIRE(e.rfind("quivload ERROR: ", 0) == 0 || e == host_out_of_memory, e.c_str());
    return 0;
  }

  FUZZ_REQUIRE(r.blocks_left == 0, "a successful call left memory allocated");
  FUZZ_REQUIRE(nlhs <= 6, "seven outputs were accepted");
  FUZZ_REQUIRE(r.outputs[0].has_value(), "output 1 not assigned");
  const value& x = *r.outputs[0];
  FUZZ_REQUIRE(!x.is_text && x.real.size() == x.numel(), "output 1 is not a double array");

  FUZZ_REQUIRE(f != form::three_inputs, "three inputs ended without an error");
  const bool good_option = b1 % 6 == 0 || b1 % 6 == 1;  // "verbose", "quiet"
  FUZZ_REQUIRE(f != form::odd_option || good_option, "a bad option was accepted");
  const bool index = f == form::index || f == form::verbose || f == form::quiet || f == form::odd_option;
  if (index) {
    FUZZ_REQUIRE(
        x.numel() == 1 && x.real[0] >= 0 && x.real[0] == static_cast<double>(static_cast<std::uint32_t>(x.real[0])),
        "number of cases");
    if (nlhs >= 2) FUZZ_REQUIRE(r.outputs[1] && r.outputs[1]->is_text, "comment list");
    for (std::size_t k = 2; k < r.outputs.size(); ++k)
      FUZZ_REQUIRE(!r.outputs[k], "an index assigned more than two outputs");
  } else {
    FUZZ_REQUIRE(case_number >= 1, "a case number below 1 was recalled");
    const std::size_t max_dims = build_release == qvr_release::v05_04 ? 2 : 3;
    FUZZ_REQUIRE(x.dims.size() >= 2 && x.dims.size() <= max_dims, "output 1 dimensions");
    for (std::size_t k = 1; k < static_cast<std::size_t>(nlhs); ++k)
      FUZZ_REQUIRE(r.outputs[k].has_value(), "a recall output not assigned");
  }
  return 0;
}
