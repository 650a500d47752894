/* latency_drive: mirrors a directory through FUSE and adds a delay to each request, as a
 * share that serves its clients in parallel adds a round trip.
 *   latency_drive [--delay-us N] [--relay NAME] [--counters FILE] BACKING MOUNT [FUSE OPTIONS]
 * It stays in the foreground, serves requests on many threads, and ends when MOUNT is
 * unmounted (umount, fusermount3 -u) or on SIGINT/SIGTERM, which unmount it; it then writes
 * the delays charged per file to FILE and the totals to stderr. NAME is the command name
 * (a prefix) of a process that makes requests on behalf of other programs, one at a time,
 * such as Wine's server: its requests never sleep. Never change BACKING while mounted: the
 * kernel answers from its cache of names. */
#define FUSE_USE_VERSION 312
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "charges.h"
#include "ops.h"

static int usage(void) {
    fprintf(stderr,
            "usage: latency_drive [--delay-us N] [--relay NAME] [--counters FILE] BACKING MOUNT "
            "[FUSE OPTIONS]\n");
    return 2;
}

int main(int argc, char **argv) {
    long delay_us = 1000;
    const char *relay = NULL, *counters = NULL, *backing = NULL, *mount = NULL;
    struct fuse_args args = FUSE_ARGS_INIT(0, NULL);
    fuse_opt_add_arg(&args, argv[0]);
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (strcmp(a, "--delay-us") == 0 && i + 1 < argc) {
            char *end;
            delay_us = strtol(argv[++i], &end, 10);
            if (*end || delay_us < 0 || delay_us > 10000000) return usage();
        } else if (strcmp(a, "--relay") == 0 && i + 1 < argc) {
            relay = argv[++i];
        } else if (strcmp(a, "--counters") == 0 && i + 1 < argc) {
            counters = argv[++i];
        } else if (a[0] == '-') {
            fuse_opt_add_arg(&args, a);
            if (strcmp(a, "-o") == 0 && i + 1 < argc) fuse_opt_add_arg(&args, argv[++i]);
        } else if (!backing) {
            backing = a;
        } else if (!mount) {
            mount = a;
        } else {
            return usage();
        }
    }
    if (!backing || !mount) return usage();
    int root = open(backing, O_RDONLY | O_DIRECTORY);
    if (root < 0) {
        fprintf(stderr, "latency_drive: %s: %s\n", backing, strerror(errno));
        return 1;
    }
    /* The kernel checks permissions against the backing files' owners and modes. */
    fuse_opt_add_arg(&args, "-o");
    fuse_opt_add_arg(&args, "default_permissions,fsname=latency_drive,subtype=latency");
    charges_init(delay_us, relay);
    ops_set_root(root);

    struct fuse *fuse = fuse_new(&args, &drive_operations, sizeof drive_operations, NULL);
    if (!fuse) return 1;
    if (fuse_mount(fuse, mount) != 0) {
        fuse_destroy(fuse);
        return 1;
    }
    struct fuse_session *session = fuse_get_session(fuse);
    fuse_set_signal_handlers(session);
    /* Each client waiting out a delay holds a thread: enough for every client at once. */
    struct fuse_loop_config *loop = fuse_loop_cfg_create();
    fuse_loop_cfg_set_max_threads(loop, 256);
    fuse_loop_cfg_set_idle_threads(loop, 64);
    int status = fuse_loop_mt(fuse, loop) == 0 ? 0 : 1;
    fuse_loop_cfg_destroy(loop);
    fuse_remove_signal_handlers(session);
    fuse_unmount(fuse);

    FILE *out = counters ? fopen(counters, "w") : NULL;
    if (counters && !out) {
        fprintf(stderr, "latency_drive: %s: %s\n", counters, strerror(errno));
        status = 1;
    }
    charges_report(out ? out : stdout, stderr);
    if (out && fclose(out) != 0) status = 1;
    fuse_destroy(fuse);
    fuse_opt_free_args(&args);
    close(root);
    return status;
}
