// The steps every reader of a level-4 variable takes, whatever the size of
// its elements: the header block and the name, then each part's elements
// into an array from malloc that is never larger than what the stream can
// still give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

constexpr std::int32_t mat_header_bytes = 20;

// The header block, then the name. The four header values are stored as soon
// as the block is in, so that a caller can still see what it was looking at
// when the name turns out bad. 0 with the stored name length in *namlen, or 1.
int read_variable_header(std::FILE* fp, std::int32_t* type, char* pname, std::size_t name_capacity, std::int32_t* mrows,
                         std::int32_t* ncols, std::int32_t* imagf, std::int32_t* namlen);

// How many bytes a stream still holds after its position.
enum class extent {
  known,    // in `bytes`
  unknown,  // the stream cannot tell: a pipe, a terminal, a device
  lost,     // the look-up moved the stream and it could not be put back
};
struct stream_extent {
  extent kind;
  std::uint64_t bytes;
};

// Elements of one part (real or imaginary), or refused: a negative count, or
// one whose byte size the host cannot address.
bool part_elements(std::int32_t mrows, std::int32_t ncols, std::size_t element_bytes, std::size_t* count);

// Seeks to the end and back to where the stream stood. Any stream that can
// seek answers, memory streams included; one that cannot is left untouched.
stream_extent bytes_left(std::FILE* fp);

// Elements to allocate for a part of `count` elements: no more than the
// stream holds and one element.
std::size_t elements_to_allocate(std::size_t count, const stream_extent& left, std::size_t element_bytes);

// Never null for an empty part, which the caller still frees.
void* allocate_elements(std::size_t n, std::size_t element_bytes);

// Prints the one message and gives the result 1.
int too_big();

// The elements after a header that read_variable_header read: the real part,
// and for a nonzero imagf the imaginary part, each of element_bytes per
// element, as loadmat reads them (*pimag untouched for a real variable). 0,
// or 1 with nothing left allocated.
template <typename Element>
int read_variable_parts(std::FILE* fp, std::int32_t mrows, std::int32_t ncols, std::int32_t imagf,
                        std::size_t element_bytes, Element** preal, Element** pimag) {
  std::size_t count = 0;
  if (!part_elements(mrows, ncols, element_bytes, &count)) {
    *preal = nullptr;
    return too_big();
  }
  // An empty variable needs no look-up, and so does not move the stream.
  stream_extent left{extent::unknown, 0};
  if (count != 0) {
    left = bytes_left(fp);
    if (left.kind == extent::lost) {
      *preal = nullptr;
      return 1;
    }
  }

  std::size_t room = elements_to_allocate(count, left, element_bytes);
  Element* real = static_cast<Element*>(allocate_elements(room, element_bytes));
  *preal = real;
  if (real == nullptr) {
    return too_big();
  }
  if (std::fread(real, element_bytes, room, fp) != count) {
    std::free(real);
    return 1;
  }
  if (imagf == 0) {
    return 0;
  }

  // What the real part took is no longer there. A file that grew since the
  // look-up may have given more than it then held, hence the floor at 0.
  if (left.kind == extent::known) {
    const std::uint64_t taken = static_cast<std::uint64_t>(count) * element_bytes;
    left.bytes = left.bytes > taken ? left.bytes - taken : 0;
  }
  room = elements_to_allocate(count, left, element_bytes);
  Element* imag = static_cast<Element*>(allocate_elements(room, element_bytes));
  *pimag = imag;
  if (imag == nullptr) {
    std::free(real);
    return too_big();
  }
  if (std::fread(imag, element_bytes, room, fp) != count) {
    std::free(imag);
    std::free(real);
    return 1;
  }
  return 0;
}
