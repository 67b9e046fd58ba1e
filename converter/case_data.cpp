/*
 * Moves a stream past one case's data block, or reads the block into the module-wide buffer for
 * its format. Version 1 cases take the VMS path, where each channel is a run followed by filler;
 * other cases are read with a single fread. Both readers cap the buffer at what the file still
 * holds, allocate it, then read. When elements are missing they print a message and still return
 * the partial count.
 */
#include "case_data.h"

#include "case_sizes.h"
#include "file_io.h"
#include "messages.h"
#include "mex.h"
#include "module_state.h"
#include "qvr_file.h"

unsigned char** sample_buffer_for(std::int32_t format) {
  switch (format) {
    case 1: return &qvr_data_char;
    case 2: return &qvr_data_i2;
    case 4: return &qvr_data;
    case -2: return &qvr_data_unsigned;
    case -1: return &qvr_data_byte;
    default: return nullptr;
  }
}

const char* vms_format_message(std::int32_t format) {
  switch (format) {
    case 1: return converter_texts.vms_format_1;
    case -2: return converter_texts.vms_format_minus_2;
    case -1: return converter_texts.vms_format_bitmap;
    default: return nullptr;
  }
}

namespace {

// Elements worth allocating for a block of `wanted` elements: no more than
// the rest of the file can supply. A stream that cannot tell is trusted.
std::int64_t buffer_capacity(std::FILE* file, std::int64_t wanted, std::int64_t size) {
  const std::int64_t remaining = remaining_bytes(file);
  if (remaining < 0) return wanted;
  // Keeps a header that claims a huge block from causing a huge allocation. The division drops a
  // partial element: with 501 bytes left and 2-byte elements, a wanted 1000 becomes 250.
  const std::int64_t available = remaining / size;
  return available < wanted ? available : wanted;
}

// The format must be one that sample_buffer_for maps, because the slot is written at once. Zero
// elements leave the slot null, so both readers skip fread in that case.
unsigned char* allocate_buffer(std::FILE*& file, std::int32_t format, std::int64_t elements) {
  unsigned char** slot = sample_buffer_for(format);
  *slot = elements > 0 ? static_cast<unsigned char*>(calloc_with_file_closed(
                             file, static_cast<std::size_t>(elements), static_cast<std::size_t>(element_size(format))))
                       : nullptr;
  // This is the room allocated, not the number read; after a short read the reader's return value
  // is the smaller one.
  qvr_data_elements = elements;
  return *slot;
}

bool vms_format_readable(std::int32_t format) { return format == 2 || format == 4; }

}  // namespace

void skip_qvr_case(const qvr_details& details, std::FILE* file) {
  if (details.version == 1) {
    skip_vms_qvr_case(details, file);
    return;
  }
  skip_forward(file, native_block_bytes(details));
}

std::int64_t read_qvr_case(const qvr_details& details, std::FILE*& file) {
  if (details.version == 1) return read_vms_qvr_case(details, file);

  const std::int64_t wanted = native_element_count(details);
  if (wanted == 0) return 0;  // no samples, or not a sample format: nothing to read
  const std::int64_t size = element_size(details.format);
  const std::int64_t capacity = buffer_capacity(file, wanted, size);

  unsigned char* buffer = allocate_buffer(file, details.format, capacity);
  const std::int64_t got =
      capacity > 0 ? static_cast<std::int64_t>(std::fread(buffer, static_cast<std::size_t>(size),
                                                          static_cast<std::size_t>(capacity), file))
                   : 0;
  if (got != wanted) mexPrintf("%s", converter_texts.short_read);
  return got;
}

void skip_vms_qvr_case(const qvr_details& details, std::FILE* file) {
  if (!vms_format_readable(details.format)) return;  // rejected formats never get here
  const std::int64_t run = vms_run_data_bytes(details) + vms_run_filler_bytes(details);
  // The last channel's run has its filler too, so the block is nchan whole runs.
  skip_forward(file, saturating_mul(run, details.nchan));
}

std::int64_t read_vms_qvr_case(const qvr_details& details, std::FILE*& file) {
  if (!vms_format_readable(details.format) || details.nchan <= 0 || details.length <= 0) return 0;

  const std::int64_t size = element_size(details.format);
  const std::int64_t length = details.length;
  const std::int64_t wanted = saturating_mul(length, details.nchan);
  // Channel c's samples start c runs into the block, never earlier than
  // c * length elements in, so what the file holds bounds every index used.
  const std::int64_t capacity = buffer_capacity(file, wanted, size);
  unsigned char* buffer = allocate_buffer(file, details.format, capacity);

  const std::int64_t filler = vms_run_filler_bytes(details);
  std::int64_t total = 0;
  bool short_read = false;
  for (std::int64_t c = 0; c < details.nchan; ++c) {
    const std::int64_t first = c * length;
    // Can be zero or negative once the capacity is used up, which skips the read. With length 100
    // and capacity 250, channel 2 starts at element 200 and asks for 50, so fread stays inside the
    // buffer.
    std::int64_t want = capacity - first;
    if (want > length) want = length;
    const std::int64_t got =
        want > 0 ? static_cast<std::int64_t>(std::fread(buffer + first * size, static_cast<std::size_t>(size),
                                                        static_cast<std::size_t>(want), file))
                 : 0;
    total += got;
    if (got != length) {
      short_read = true;
      break;  // the file has ended; later runs cannot be there
    }
    // Filler is passed over in the file but gets no room in the buffer, so channels lie packed,
    // length elements apart.
    skip_forward(file, filler);
  }
  if (short_read) mexPrintf("%s", converter_texts.short_read);
  return total;
}
