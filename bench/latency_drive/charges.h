/* What the latency drive charges for each request: which requests cost the delay, where a
 * delay waits when it must not be slept where it arose, and the counts per file.
 *
 * A delay is slept in place only by a request that holds no directory lock in the kernel
 * and comes from an ordinary client thread. A request the kernel answers under a
 * directory's lock (create, unlink, rename, the lookup of a missing name) would make every
 * client of that directory wait for it, which no share does; a request from the relay
 * process (a server that makes calls on behalf of all its clients, one at a time) would
 * stall every client. Such a delay is charged instead: to the file when it has a handle
 * open, otherwise to the thread that last used the file (or, for an ordinary thread's own
 * locked request, to that thread), and lacking both to the next client to come. Whatever a
 * file still owes when its last handle closes passes to the thread that last used it. Each
 * charge is slept once, by the next request of its owner that holds no lock. */
#ifndef LATENCY_DRIVE_CHARGES_H
#define LATENCY_DRIVE_CHARGES_H

#include <stdio.h>
#include <sys/types.h>

enum request_kind {
    REQ_LOOKUP_MISSING,
    REQ_CREATE,
    REQ_OPEN,
    REQ_WRITE,
    REQ_FLUSH,
    REQ_FSYNC,
    REQ_SETATTR,
    REQ_RENAME,
    REQ_UNLINK,
    REQ_KINDS,
    /* A request with no delay of its own that holds no lock: it sleeps what waits. */
    REQ_FREE = REQ_KINDS
};

struct file_rec;

/* Sets the delay per request and the name (a prefix of its command name) of the relay
 * process; NULL or "" names none. */
void charges_init(long delay_us, const char *relay);

/* The record of the file now at `path` (relative to the mount's root, "/a/b"), made on
 * first use. Never freed, so a handle may keep it. */
struct file_rec *charges_file(const char *path);

/* A request of `kind` by thread `tid` on `rec` (NULL when it concerns no file). Sleeps, when
 * the request may, its own delay and everything its thread and file owe; otherwise charges. */
void charges_request(enum request_kind kind, struct file_rec *rec, pid_t tid);

/* A handle to `rec` was opened / closed. The last close passes what the file owes on. */
void charges_opened(struct file_rec *rec);
void charges_released(struct file_rec *rec);

/* The file at `from` is now at `to`; a record at `to` retires (its file was replaced). */
void charges_renamed(const char *from, const char *to);

/* Requests the drive answers at no charge, counted by kind for the report. */
enum free_kind { FREE_LISTING, FREE_STATFS, FREE_MKDIR, FREE_RMDIR, FREE_RELEASE, FREE_KINDS };
void charges_note_free(enum free_kind kind);

/* The file at `path` is gone: its record keeps its counts, and a new file there gets a new one. */
void charges_removed(const char *path);

/* Writes one line per file with the delays charged to it by kind, then the totals; prints
 * the totals to `summary` as well when it is not NULL. */
void charges_report(FILE *out, FILE *summary);

#endif
