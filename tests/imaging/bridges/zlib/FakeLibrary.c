/* A stand-in library for the zlib search and the function caller: it has
   compress2 but no crc32 (so the search must pass it over), and two helper
   functions that show how parameters and errno travel through cCDECL. */
#include <errno.h>

int compress2(void) { return -1; }

long weighted_sum5(long a, long b, long c, long d, long e) { return a + 2 * b + 3 * c + 4 * d + 5 * e; }

long fail_with_errno(long code) {
  errno = (int)code;
  return -1;
}
