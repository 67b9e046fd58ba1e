/* The bound for a recall on this machine: what a plain C program pays to
 * read one data block with a single fread and convert it into a fresh array
 * of doubles. No header is parsed; the caller gives the block's place.
 *
 *   plain_c_recall FILE DATA_OFFSET FORMAT NCHAN LENGTH REPS
 *
 * Prints the median time of REPS runs and a checksum of the array (the sum
 * of its elements), to be compared with the module's. Format -2 scales with
 * the channel ranges that make_sample_qvr writes: min -1 - c, max 2 + 0.5 c. */
#define _FILE_OFFSET_BITS 64
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

static int by_value(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

/* One recall; returns the array, which the caller frees. */
static double* recall(const char* name, long long offset, int format, long long nchan, long long length) {
  const long long n = nchan * length;
  const long long bytes = format == -1 ? (n + 7) / 8 : (format < 0 ? -format : format) * n;
  FILE* f = fopen(name, "rb");
  if (f == NULL || fseeko(f, (off_t)offset, SEEK_SET) != 0) {
    perror(name);
    exit(1);
  }
  unsigned char* block = malloc((size_t)bytes);
  double* out = malloc((size_t)n * sizeof(double));
  if (block == NULL || out == NULL) {
    fprintf(stderr, "plain_c_recall: out of memory\n");
    exit(1);
  }
  if (fread(block, 1, (size_t)bytes, f) != (size_t)bytes) {
    fprintf(stderr, "plain_c_recall: short read\n");
    exit(1);
  }
  fclose(f);
  long long k;
  switch (format) {
    case 2:
      for (k = 0; k < n; ++k) {
        int16_t v;
        memcpy(&v, block + 2 * k, 2);
        out[k] = v;
      }
      break;
    case 4:
      for (k = 0; k < n; ++k) {
        float v;
        memcpy(&v, block + 4 * k, 4);
        out[k] = v;
      }
      break;
    case -2:
      for (long long c = 0; c < nchan; ++c) {
        const double lo = -1.0 - (double)c, hi = 2.0 + 0.5 * (double)c;
        const double scale = (hi - lo) / 65535.0;
        for (k = c * length; k < (c + 1) * length; ++k) {
          uint16_t v;
          memcpy(&v, block + 2 * k, 2);
          out[k] = scale * v + lo;
        }
      }
      break;
    case -1:
      for (k = 0; k < n; ++k) out[k] = (block[k >> 3] >> (k & 7)) & 1u;
      break;
    default: fprintf(stderr, "plain_c_recall: format %d\n", format); exit(2);
  }
  free(block);
  return out;
}

int main(int argc, char** argv) {
  if (argc != 7) {
    fprintf(stderr, "usage: plain_c_recall FILE DATA_OFFSET FORMAT NCHAN LENGTH REPS\n");
    return 2;
  }
  const long long offset = atoll(argv[2]);
  const int format = atoi(argv[3]);
  const long long nchan = atoll(argv[4]), length = atoll(argv[5]);
  int reps = atoi(argv[6]);
  if (reps < 1) reps = 1;
  double* times = malloc((size_t)reps * sizeof(double));
  double checksum = 0.0;
  for (int r = 0; r < reps; ++r) {
    const double t0 = now();
    double* out = recall(argv[1], offset, format, nchan, length);
    times[r] = now() - t0;
    checksum = 0.0;
    for (long long k = 0; k < nchan * length; ++k) checksum += out[k];
    free(out);
  }
  qsort(times, (size_t)reps, sizeof(double), by_value);
  printf("median_seconds=%.6f\nchecksum=%.17g\n", times[reps / 2], checksum);
  free(times);
  return 0;
}
