// The indexed reader on bytes in memory: the index, then windows of cases
// with channels and realisations chosen by the input, in every output type.
//
// Checked: the index holds the cases the module's own walk finds (a stdio
// stream over the same bytes, each case read whole as the module reads it),
// header for header; a whole read through the index gives the module's
// values bit for bit; every window is that whole read at the window's places
// (float32 the same values rounded once; stored values of the integer
// formats and bits the same numbers); the zeros a window reports are the
// values at or past the first element the file could not give; and a read
// asks for no byte outside the case's block.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "case_sizes.h"
#include "fuzz_check.h"
#include "indexed_file.h"
#include "stream_walk.h"

namespace {

// Cases larger than this are indexed but not read: a fuzzed header may
// claim any size.
constexpr std::int64_t most_samples_read = std::int64_t{1} << 18;
constexpr std::size_t most_cases_read = 16;
constexpr int windows_per_case = 6;

struct bounded_bytes {
  const std::uint8_t* data;
  std::int64_t size;
  std::int64_t lowest = 0;   // no read may start before this
  std::int64_t highest = 0;  // nor end past this
  bool strayed = false;
};

source_read read_bounded(void* context, std::int64_t offset, unsigned char* into, std::int64_t n) {
  auto& b = *static_cast<bounded_bytes*>(context);
  if (n > 0 && (offset < b.lowest || offset + n > b.highest)) b.strayed = true;
  if (offset < 0 || offset >= b.size || n <= 0) return {0, 0};
  const std::int64_t got = n < b.size - offset ? n : b.size - offset;
  std::memcpy(into, b.data + offset, static_cast<std::size_t>(got));
  return {got, 0};
}

std::int64_t bounded_size(void* context) { return static_cast<bounded_bytes*>(context)->size; }

struct module_case {
  qvr_details record;
  bool readable;
  std::vector<double> values;
};

std::vector<module_case> module_walk(const std::uint8_t* data, std::size_t size) {
  std::vector<module_case> cases;
  if (size == 0) return cases;  // a memory stream needs at least a byte
  std::vector<std::uint8_t> copy(data, data + size);
  std::FILE* f = fmemopen(copy.data(), copy.size(), "rb");
  FUZZ_REQUIRE(f != nullptr, "fmemopen");
  {
    stream_walk walk(f, qvr_release::v05_05);
    qvr_case_cursor& cursor = walk.cursor();
    std::vector<unsigned char> scratch(conversion_chunk_bytes);
    const conversion_plan plan{scratch.data(), nullptr, default_threaded_from};
    for (;;) {
      const case_step step = cursor.next();
      if (step != case_step::ready && step != case_step::vms_format_not_carried) break;
      module_case c{
          cursor.record(), step == case_step::ready && sample_count(cursor.record()) <= most_samples_read, {}};
      if (c.readable && cases.size() < most_cases_read) {
        c.values.resize(static_cast<std::size_t>(sample_count(c.record)));
        read_qvr_case(c.record, cursor.block(), cursor.block_offset(), -1, c.values.data(), plan);
      }
      cases.push_back(c);
      if (step == case_step::vms_format_not_carried) break;
    }
  }
  std::fclose(f);
  return cases;
}

// A small generator from the input, so that a window's choice is part of
// what the fuzzer varies.
struct choices {
  std::uint64_t state;
  std::uint64_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 33;
  }
  std::int64_t below(std::int64_t n) {
    return n <= 0 ? 0 : static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(n));
  }
};

bool same_double(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool same_single(float got, double whole) {
  const float want = static_cast<float>(whole);
  if (std::isnan(want)) return std::isnan(got);
  return std::memcmp(&got, &want, sizeof got) == 0;
}

template <typename T>
std::vector<T> read_into(const indexed_file& index, const byte_source& source, std::size_t k,
                         const window_request& base, value_kind kind, std::size_t values, window_result& result) {
  std::vector<T> out(values);
  window_request request = base;
  request.kind = kind;
  request.out = out.data();
  static std::vector<unsigned char> scratch(conversion_chunk_bytes);
  const conversion_plan plan{scratch.data(), nullptr, default_threaded_from};
  result = index.read(source, k, request, plan);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The walk reads ahead in large reads, past the end of the bytes too;
  // only the reads of cases are held to their blocks.
  bounded_bytes bytes{data, static_cast<std::int64_t>(size), 0, INT64_MAX};
  const byte_source source{&read_bounded, &bounded_size, nullptr, &bytes, false, true};
  indexed_file index;
  const fault_report fault = index.open(source, qvr_release::v05_05);
  const std::vector<module_case> expected = module_walk(data, size);
  if (expected.empty()) {
    FUZZ_REQUIRE(fault.fault != input_fault::none, "no case, and no fault");
    return 0;
  }
  FUZZ_REQUIRE(fault.fault == input_fault::none, "a fault where the module's walk finds cases");
  FUZZ_REQUIRE(index.size() == expected.size(), "the index and the module's walk count other cases");

  choices choose{size * 0x9E3779B97F4A7C15ull + (size > 0 ? data[size / 2] : 0)};
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const qvr_details& m = expected[k].record;
    qvr_details d;
    index.fill(k, d);
    FUZZ_REQUIRE(d.version == m.version && d.ndim == m.ndim && d.nrlzns == m.nrlzns && d.nchan == m.nchan &&
                     d.length == m.length && d.format == m.format,
                 "a header's numbers differ from the module's");
    FUZZ_REQUIRE(std::memcmp(&d.incr, &m.incr, 4) == 0 && std::memcmp(&d.start, &m.start, 4) == 0,
                 "a header's increment or start differ");
    FUZZ_REQUIRE(std::strcmp(d.comment, m.comment) == 0 && std::strcmp(d.domain_name, m.domain_name) == 0,
                 "a header's texts differ");
    for (std::int32_t c = 0; c < stored_channel_count(m.nchan); ++c)
      FUZZ_REQUIRE(std::strcmp(d.chan_name[c], m.chan_name[c]) == 0 &&
                       std::memcmp(&d.chan_min[c], &m.chan_min[c], 8) == 0 &&
                       std::memcmp(&d.chan_max[c], &m.chan_max[c], 8) == 0,
                   "a channel's name or range differ");
    if (k >= most_cases_read || !expected[k].readable) continue;

    const std::vector<double>& whole = expected[k].values;
    const std::int64_t length = m.length;
    const std::int64_t block = index.entry(k).block_offset;
    bytes.lowest = block;
    const std::int64_t block_bytes = stored_block_bytes(m);
    bytes.highest = block_bytes < bytes.size - block ? block + block_bytes : bytes.size;
    for (int w = 0; w <= windows_per_case; ++w) {
      // The first window is the whole case; the others are chosen.
      std::int64_t start = 0, stop = length;
      std::vector<std::int64_t> channels, realisations;
      if (w == 0) {
        // The whole case, where its runs are few enough to list (a case of
        // no samples may claim any number of channels).
        if (saturating_mul(std::int64_t{m.nchan} + 1, std::int64_t{m.nrlzns} + 1) > most_samples_read) continue;
        for (std::int64_t c = 0; c < m.nchan; ++c) channels.push_back(c);
        for (std::int64_t r = 0; r < m.nrlzns; ++r) realisations.push_back(r);
      } else {
        start = choose.below(length + 1);
        stop = start + choose.below(length - start + 1);
        for (std::int64_t n = choose.below(5); n > 0 && m.nchan > 0; --n) channels.push_back(choose.below(m.nchan));
        for (std::int64_t n = choose.below(4); n > 0 && m.nrlzns > 0; --n)
          realisations.push_back(choose.below(m.nrlzns));
      }
      const std::size_t values = static_cast<std::size_t>(stop - start) * channels.size() * realisations.size();
      const window_request request{start,
                                   stop,
                                   channels.data(),
                                   channels.size(),
                                   false,
                                   realisations.data(),
                                   realisations.size(),
                                   value_kind::float64,
                                   nullptr};
      window_result result{};
      const std::vector<double> got = read_into<double>(index, source, k, request, value_kind::float64, values, result);
      FUZZ_REQUIRE(!bytes.strayed, "a read asked for bytes outside the case's block");
      if (result.refusal != recall_refusal::none) {
        FUZZ_REQUIRE(result.read.elements_read == 0, "a refused read of a case the file holds some of");
        continue;
      }
      FUZZ_REQUIRE(result.values == static_cast<std::int64_t>(values) || values == 0, "the read counts other values");
      const std::int64_t zeros_from =
          m.format == format_bitmap ? result.read.elements_read * 8 : result.read.elements_read;
      std::int64_t zeros = 0;
      std::size_t at = 0;
      if (stop > start)
        for (std::int64_t r : realisations)
          for (std::int64_t c : channels)
            for (std::int64_t s = start; s < stop; ++s, ++at) {
              const std::int64_t sample = (r * m.nchan + c) * length + s;
              FUZZ_REQUIRE(same_double(got[at], whole[static_cast<std::size_t>(sample)]),
                           "a window's value is not the whole case's");
              if (result.read.short_read() && sample >= zeros_from) ++zeros;
            }
      FUZZ_REQUIRE(result.zero_values == zeros || values == 0, "the zeros a window reports are not its zeros");

      const std::vector<float> single =
          read_into<float>(index, source, k, request, value_kind::float32, values, result);
      for (std::size_t i = 0; i < values; ++i) {
        FUZZ_REQUIRE(same_single(single[i], got[i]), "float32 is not the double rounded once");
      }
      if (m.format == format_i8 || m.format == format_i16 || m.format == format_bitmap) {
        window_result stored{};
        if (m.format == format_i16) {
          const auto v = read_into<std::int16_t>(index, source, k, request, value_kind::stored, values, stored);
          for (std::size_t i = 0; i < values; ++i) FUZZ_REQUIRE(v[i] == got[i], "a stored int16 differs");
        } else if (m.format == format_i8) {
          const auto v = read_into<std::int8_t>(index, source, k, request, value_kind::stored, values, stored);
          for (std::size_t i = 0; i < values; ++i) FUZZ_REQUIRE(v[i] == got[i], "a stored int8 differs");
        } else {
          const auto v = read_into<std::uint8_t>(index, source, k, request, value_kind::stored, values, stored);
          for (std::size_t i = 0; i < values; ++i) FUZZ_REQUIRE(v[i] == got[i], "a stored bit differs");
        }
      }
      FUZZ_REQUIRE(!bytes.strayed, "a read asked for bytes outside the case's block");
    }
    bytes.lowest = 0;
    bytes.highest = INT64_MAX;
  }
  return 0;
}
