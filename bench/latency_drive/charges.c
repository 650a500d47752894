/* The latency drive's accounting: the records of files and client threads, the rule of
 * where each delay is slept, and the report written at unmount. One mutex guards it all;
 * nobody sleeps while holding it. */
#include "charges.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define BUCKETS 4096

static const char *const kind_names[REQ_KINDS] = {
    "lookup_missing", "create", "open", "write", "flush", "fsync", "setattr", "rename", "unlink",
};

static const char *const free_names[FREE_KINDS] = {
    "listing", "statfs", "mkdir", "rmdir", "release",
};

struct file_rec {
    char *path;
    struct file_rec *next;  /* in its bucket, or in the retired list */
    unsigned counts[REQ_KINDS];
    long long pending_us;   /* charged to the file, slept by its next free request */
    int open_handles;
    pid_t last_client;      /* the last ordinary thread that made a request on it; 0: none */
};

struct client {
    pid_t tid;
    int relay;
    time_t checked;         /* when `relay` was read from /proc */
    long long debt_us;      /* charged to the thread, slept by its next free request */
    struct client *next;
};

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static long delay_us;
static char relay_name[64];
static struct file_rec *files[BUCKETS];
static struct file_rec *retired;
static struct client *clients[BUCKETS];
static unsigned unfiled_counts[REQ_KINDS];  /* requests that concerned no file */
static long long unowned_us;                /* charged with no owner: the next client's */
static long long charged_us, slept_us;
static unsigned long long free_counts[FREE_KINDS];

static unsigned hash_text(const char *s) {
    uint32_t h = 2166136261u;
    for (; *s; ++s) h = (h ^ (unsigned char)*s) * 16777619u;
    return h % BUCKETS;
}

void charges_init(long delay, const char *relay) {
    delay_us = delay;
    relay_name[0] = 0;
    if (relay) snprintf(relay_name, sizeof relay_name, "%s", relay);
}

/* Whether thread `tid` belongs to the relay process, by its process's command name. */
static int is_relay(pid_t tid) {
    if (!relay_name[0]) return 0;
    char path[64], status[4096];
    snprintf(path, sizeof path, "/proc/%d/status", (int)tid);
    int fd = open(path, O_RDONLY);
    if (fd < 0) return 0;
    ssize_t n = read(fd, status, sizeof status - 1);
    close(fd);
    if (n <= 0) return 0;
    status[n] = 0;
    const char *tgid = strstr(status, "\nTgid:");
    if (!tgid) return 0;
    snprintf(path, sizeof path, "/proc/%ld/comm", strtol(tgid + 6, NULL, 10));
    fd = open(path, O_RDONLY);
    if (fd < 0) return 0;
    char comm[32] = {0};
    n = read(fd, comm, sizeof comm - 1);
    close(fd);
    return n > 0 && strncmp(comm, relay_name, strlen(relay_name)) == 0;
}

/* Under the lock. A thread id may be reused by another process, so whether it is the
 * relay's is read again after a second. */
static struct client *client_of(pid_t tid) {
    struct client **head = &clients[(unsigned)tid % BUCKETS], *c;
    for (c = *head; c; c = c->next)
        if (c->tid == tid) break;
    if (!c) {
        c = calloc(1, sizeof *c);
        if (!c) abort();
        c->tid = tid;
        c->next = *head;
        *head = c;
        c->checked = 0;
    }
    time_t now = time(NULL);
    if (c->checked != now) {
        c->relay = is_relay(tid);
        c->checked = now;
    }
    return c;
}

static struct client *find_client(pid_t tid) {
    for (struct client *c = clients[(unsigned)tid % BUCKETS]; c; c = c->next)
        if (c->tid == tid) return c;
    return NULL;
}

/* Under the lock: `us` owed on `rec`'s behalf goes to the thread that last used it, or to
 * the next client when none did. */
static void hand_on(struct file_rec *rec, long long us) {
    struct client *c = rec && rec->last_client ? find_client(rec->last_client) : NULL;
    if (c && !c->relay)
        c->debt_us += us;
    else
        unowned_us += us;
}

static struct file_rec **slot_of(const char *path) {
    struct file_rec **p = &files[hash_text(path)];
    while (*p && strcmp((*p)->path, path) != 0) p = &(*p)->next;
    return p;
}

struct file_rec *charges_file(const char *path) {
    pthread_mutex_lock(&lock);
    struct file_rec **slot = slot_of(path);
    if (!*slot) {
        struct file_rec *rec = calloc(1, sizeof *rec);
        if (!rec || !(rec->path = strdup(path))) abort();
        *slot = rec;
    }
    struct file_rec *rec = *slot;
    pthread_mutex_unlock(&lock);
    return rec;
}

static int holds_lock(enum request_kind kind) {
    return kind == REQ_LOOKUP_MISSING || kind == REQ_CREATE || kind == REQ_RENAME ||
           kind == REQ_UNLINK;
}

static void sleep_us(long long us) {
    struct timespec t = {(time_t)(us / 1000000), (long)(us % 1000000) * 1000};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

void charges_request(enum request_kind kind, struct file_rec *rec, pid_t tid) {
    long long own = 0, sleep = 0;
    pthread_mutex_lock(&lock);
    struct client *c = client_of(tid);
    if (kind != REQ_FREE) {
        own = delay_us;
        charged_us += own;
        if (rec)
            rec->counts[kind]++;
        else
            unfiled_counts[kind]++;
    }
    if (!c->relay && rec) rec->last_client = tid;
    if (!c->relay && !holds_lock(kind)) {
        sleep = own + c->debt_us + unowned_us + (rec ? rec->pending_us : 0);
        c->debt_us = unowned_us = 0;
        if (rec) rec->pending_us = 0;
        slept_us += sleep;
    } else if (!c->relay) {
        c->debt_us += own;
    } else if (rec && rec->open_handles > 0) {
        rec->pending_us += own;
    } else {
        hand_on(rec, own);
    }
    pthread_mutex_unlock(&lock);
    if (sleep > 0) sleep_us(sleep);
}

void charges_opened(struct file_rec *rec) {
    pthread_mutex_lock(&lock);
    rec->open_handles++;
    pthread_mutex_unlock(&lock);
}

void charges_released(struct file_rec *rec) {
    pthread_mutex_lock(&lock);
    if (--rec->open_handles == 0 && rec->pending_us > 0) {
        hand_on(rec, rec->pending_us);
        rec->pending_us = 0;
    }
    pthread_mutex_unlock(&lock);
}

/* Under the lock: takes the record at `path` out of the table into the retired list. */
static struct file_rec *retire(const char *path) {
    struct file_rec **slot = slot_of(path), *rec = *slot;
    if (rec) {
        *slot = rec->next;
        rec->next = retired;
        retired = rec;
    }
    return rec;
}

void charges_renamed(const char *from, const char *to) {
    pthread_mutex_lock(&lock);
    retire(to);
    struct file_rec **slot = slot_of(from), *rec = *slot;
    if (rec) {
        char *path = strdup(to);
        if (!path) abort();
        *slot = rec->next;
        free(rec->path);
        rec->path = path;
        struct file_rec **dest = slot_of(to);
        rec->next = *dest;
        *dest = rec;
    }
    pthread_mutex_unlock(&lock);
}

void charges_removed(const char *path) {
    pthread_mutex_lock(&lock);
    retire(path);
    pthread_mutex_unlock(&lock);
}

static void report_one(FILE *out, const char *path, const unsigned *counts,
                       unsigned long long *totals, unsigned long *files_charged) {
    unsigned sum = 0;
    for (int k = 0; k < REQ_KINDS; ++k) sum += counts[k];
    if (sum == 0) return;
    ++*files_charged;
    fprintf(out, "%s", path);
    for (int k = 0; k < REQ_KINDS; ++k) {
        fprintf(out, "\t%u", counts[k]);
        totals[k] += counts[k];
    }
    fputc('\n', out);
}

void charges_note_free(enum free_kind kind) {
    pthread_mutex_lock(&lock);
    ++free_counts[kind];
    pthread_mutex_unlock(&lock);
}

void charges_report(FILE *out, FILE *summary) {
    pthread_mutex_lock(&lock);
    unsigned long long totals[REQ_KINDS] = {0};
    unsigned long files_charged = 0;
    long long unpaid = unowned_us;
    fprintf(out, "path");
    for (int k = 0; k < REQ_KINDS; ++k) fprintf(out, "\t%s", kind_names[k]);
    fputc('\n', out);
    for (int b = 0; b < BUCKETS; ++b) {
        for (struct file_rec *r = files[b]; r; r = r->next) {
            report_one(out, r->path, r->counts, totals, &files_charged);
            unpaid += r->pending_us;
        }
        for (struct client *c = clients[b]; c; c = c->next) unpaid += c->debt_us;
    }
    for (struct file_rec *r = retired; r; r = r->next) {
        report_one(out, r->path, r->counts, totals, &files_charged);
        unpaid += r->pending_us;
    }
    report_one(out, "(no file)", unfiled_counts, totals, &files_charged);
    FILE *sinks[2] = {out, summary};
    for (int s = 0; s < 2; ++s) {
        if (!sinks[s]) continue;
        fprintf(sinks[s], "# delay_us %ld files %lu", delay_us, files_charged);
        for (int k = 0; k < REQ_KINDS; ++k) fprintf(sinks[s], " %s %llu", kind_names[k], totals[k]);
        fprintf(sinks[s], " charged_us %lld slept_us %lld unpaid_us %lld", charged_us, slept_us,
                unpaid);
        /* Counted, never charged. */
        for (int k = 0; k < FREE_KINDS; ++k)
            fprintf(sinks[s], " %s %llu", free_names[k], free_counts[k]);
        fputc('\n', sinks[s]);
    }
    pthread_mutex_unlock(&lock);
}
