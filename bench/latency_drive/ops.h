/* The latency drive's file operations, on a backing directory given by its descriptor. */
#ifndef LATENCY_DRIVE_OPS_H
#define LATENCY_DRIVE_OPS_H

struct fuse_operations;

/* The backing directory, open with O_DIRECTORY; set before the mount. */
void ops_set_root(int fd);

extern const struct fuse_operations drive_operations;

#endif
