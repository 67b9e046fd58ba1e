#include "matlab_io.h"

#include <cstring>

void savemat(std::FILE* fp, std::int32_t type, const char* pname, std::int32_t mrows,
             std::int32_t ncols, std::int32_t imagf, const double* preal, const double* pimag)
{
    const std::int32_t namlen = static_cast<std::int32_t>(std::strlen(pname) + 1);
    const std::int32_t header[5] = {type, mrows, ncols, imagf, namlen};
    std::fwrite(header, sizeof header, 1, fp);
    std::fwrite(pname, 1, static_cast<std::size_t>(namlen), fp);

    // The caller guarantees non-negative counts and arrays of this size, so
    // the product fits the host's size type whenever the arrays exist.
    const std::size_t count = static_cast<std::size_t>(static_cast<std::int64_t>(mrows) *
                                                       static_cast<std::int64_t>(ncols));
    // An empty variable may come with null arrays, which fwrite must not see.
    if (count == 0) {
        return;
    }
    std::fwrite(preal, sizeof(double), count, fp);
    if (imagf != 0) {
        std::fwrite(pimag, sizeof(double), count, fp);
    }
}
