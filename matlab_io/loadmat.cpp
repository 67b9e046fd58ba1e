#include "matlab_io.h"

#include <cstdlib>

namespace {

const std::int32_t header_bytes = 20;

// Steps shared by loadmat and load_header: the header block, then the name.
// The four header values are stored as soon as the block is in, so that a
// caller can still see what it was looking at when the name turns out bad.
int read_header(std::FILE* fp, std::int32_t* type, char* pname, std::size_t name_capacity,
                std::int32_t* mrows, std::int32_t* ncols, std::int32_t* imagf,
                std::int32_t* namlen)
{
    std::int32_t header[5];
    if (std::fread(header, sizeof header, 1, fp) != 1) {
        return 1;
    }
    *type = header[0];
    *mrows = header[1];
    *ncols = header[2];
    *imagf = header[3];

    // The length counts the terminator, so it is at least 1. The upper bound
    // keeps 20 + length representable as the header length.
    const std::int32_t len = header[4];
    if (len < 1 || len > INT32_MAX - header_bytes ||
        static_cast<std::uint64_t>(len) > static_cast<std::uint64_t>(name_capacity)) {
        return 1;
    }
    const std::size_t n = static_cast<std::size_t>(len);
    if (std::fread(pname, 1, n, fp) != n) {
        return 1;
    }
    // Without its own terminator the name would run past the buffer in any
    // caller that treats it as text.
    if (pname[n - 1] != '\0') {
        return 1;
    }
    *namlen = len;
    return 0;
}

// A null result means the request was refused; the caller reports it like an
// allocation failure. Sizes are worked out in 64 bits because rows * columns
// can exceed 32 bits, and 8 * count can exceed even 64.
double* allocate_part(std::int32_t mrows, std::int32_t ncols, std::size_t* count)
{
    if (mrows < 0 || ncols < 0) {
        return nullptr;
    }
    const std::uint64_t elements =
        static_cast<std::uint64_t>(mrows) * static_cast<std::uint64_t>(ncols);
    if (elements > static_cast<std::uint64_t>(SIZE_MAX / sizeof(double))) {
        return nullptr;
    }
    *count = static_cast<std::size_t>(elements);
    // malloc(0) may give null, and an empty variable still hands the caller
    // an array to free.
    const std::size_t bytes = *count * sizeof(double);
    return static_cast<double*>(std::malloc(bytes != 0 ? bytes : 1));
}

int too_big()
{
    std::printf("\nError: Variable too big to load\n");
    return 1;
}

}  // namespace

int load_header(std::FILE* fp, std::int32_t* type, char* pname, std::size_t name_capacity,
                std::int32_t* mrows, std::int32_t* ncols, std::int32_t* imagf,
                std::int32_t* hdr_len)
{
    std::int32_t namlen = 0;
    if (read_header(fp, type, pname, name_capacity, mrows, ncols, imagf, &namlen) != 0) {
        return 1;
    }
    *hdr_len = header_bytes + namlen;
    return 0;
}

int loadmat(std::FILE* fp, std::int32_t* type, char* pname, std::size_t name_capacity,
            std::int32_t* mrows, std::int32_t* ncols, std::int32_t* imagf, double** preal,
            double** pimag)
{
    std::int32_t namlen = 0;
    if (read_header(fp, type, pname, name_capacity, mrows, ncols, imagf, &namlen) != 0) {
        return 1;
    }

    std::size_t count = 0;
    double* real = allocate_part(*mrows, *ncols, &count);
    *preal = real;
    if (real == nullptr) {
        return too_big();
    }
    if (std::fread(real, sizeof(double), count, fp) != count) {
        std::free(real);
        return 1;
    }
    if (*imagf == 0) {
        return 0;
    }

    double* imag = allocate_part(*mrows, *ncols, &count);
    *pimag = imag;
    if (imag == nullptr) {
        std::free(real);
        return too_big();
    }
    if (std::fread(imag, sizeof(double), count, fp) != count) {
        std::free(imag);
        std::free(real);
        return 1;
    }
    return 0;
}
