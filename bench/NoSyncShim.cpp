// Preloaded into both sides of a benchmark run without syncs: every request
// to flush data to disk returns at once, as if it had succeeded.
#include <fcntl.h>
#include <unistd.h>

extern "C" {

int fsync(int) { return 0; }
int fdatasync(int) { return 0; }
int syncfs(int) { return 0; }
void sync() {}
int sync_file_range(int, off_t, off_t, unsigned int) { return 0; }
}
