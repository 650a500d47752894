/* The latency drive's file operations: each mirrors the backing directory through its
 * descriptor and tells the accounting what the request was. Files a client creates are
 * given to the client's user, as a share maps its users, so an ordinary user can date
 * them. */
#define FUSE_USE_VERSION 312
#define _GNU_SOURCE
#include "ops.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "charges.h"

/* Base of every path call below. A mount path loses its leading slash first ("/a/b" becomes "a/b",
   "/" becomes "."), because an absolute path would make the *at calls ignore this descriptor. */
static int root_fd = -1;

void ops_set_root(int fd) { root_fd = fd; }

/* The backing path of a mount path, relative to the root's descriptor. */
static const char *rel(const char *path) { return path[1] ? path + 1 : "."; }

/* Valid only on the thread that is serving a request, while it is being served: libfuse keeps the
   context per request. */
static pid_t caller(void) { return fuse_get_context()->pid; }

/* Keeps the record beside the descriptor, so requests on an open file are charged to the same
   record without a path, even after a rename or unlink. */
struct handle {
    int fd;
    struct file_rec *rec;
};

/* Only for handles made by open_handle: an opened directory keeps a DIR pointer in the same field. */
static struct handle *handle_of(struct fuse_file_info *fi) {
    return (struct handle *)(uintptr_t)fi->fh;
}

/* Gives a new file or directory to the user who asked for it, when the drive runs as root. */
static void give_to_caller(int dirfd, const char *name, int flags) {
    /* Without root the change of owner would be refused, and new files already belong to the user
       running the drive. */
    if (geteuid() != 0) return;
    const struct fuse_context *ctx = fuse_get_context();
    /* On failure the file stays root's, and the client's next change of it is refused. */
    (void)fchownat(dirfd, name, ctx->uid, ctx->gid, flags);
}

static void *drive_init(struct fuse_conn_info *conn, struct fuse_config *cfg) {
    (void)conn;
    cfg->use_ino = 1;
    cfg->hard_remove = 1;  /* an unlinked open file is not renamed to a hidden name */
    /* Requests on an open handle may then arrive with a NULL path, so those operations work from
       the handle and test the path before any use. */
    cfg->nullpath_ok = 1;
    cfg->negative_timeout = 0;  /* every lookup of a missing name reaches the drive */
    return NULL;
}

static int drive_getattr(const char *path, struct stat *st, struct fuse_file_info *fi) {
    int r = fi ? fstat(handle_of(fi)->fd, st) : fstatat(root_fd, rel(path), st, AT_SYMLINK_NOFOLLOW);
    if (r == 0) return 0;
    /* Taken before the accounting, which may sleep and overwrite errno. */
    r = -errno;
    /* Only a lookup answers that a name is missing: the kernel holds the directory's lock. */
    if (r == -ENOENT && path) charges_request(REQ_LOOKUP_MISSING, charges_file(path), caller());
    return r;
}

static int drive_opendir(const char *path, struct fuse_file_info *fi) {
    int fd = openat(root_fd, rel(path), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return -errno;
    DIR *d = fdopendir(fd);
    if (!d) {
        int e = errno;
        /* A failed fdopendir leaves the descriptor with us; after a success the stream owns it and
           closedir closes both. The errno is saved first because close may change it. */
        close(fd);
        return -e;
    }
    fi->fh = (uintptr_t)d;
    charges_note_free(FREE_LISTING);
    /* A listing costs nothing itself, but it holds no lock, so the calling thread sleeps here
       whatever it owes. */
    charges_request(REQ_FREE, NULL, caller());
    return 0;
}

/* The whole listing in one call (offsets 0): the library keeps it for the handle. */
static int drive_readdir(const char *path, void *buf, fuse_fill_dir_t fill, off_t offset,
                         struct fuse_file_info *fi, enum fuse_readdir_flags flags) {
    (void)path;
    (void)offset;
    (void)flags;
    DIR *d = (DIR *)(uintptr_t)fi->fh;
    /* The same handle can be listed again, and the stream would otherwise still stand at its end. */
    rewinddir(d);
    struct dirent *e;
    while ((e = readdir(d)) != NULL) {
        struct stat st;
        memset(&st, 0, sizeof st);
        st.st_ino = e->d_ino;
        /* Only the inode number and the file type are filled in; DTTOIF moves the type into the
           high bits where st_mode holds it. */
        st.st_mode = (mode_t)DTTOIF(e->d_type);
        if (fill(buf, e->d_name, &st, 0, 0)) break;
    }
    return 0;
}

static int drive_releasedir(const char *path, struct fuse_file_info *fi) {
    (void)path;
    closedir((DIR *)(uintptr_t)fi->fh);
    return 0;
}

static int drive_mkdir(const char *path, mode_t mode) {
    /* Counted before the attempt, so failures count too. No REQ_FREE follows, since that kind may
       sleep and the kernel holds the parent directory's lock here. */
    charges_note_free(FREE_MKDIR);
    if (mkdirat(root_fd, rel(path), mode) != 0) return -errno;
    give_to_caller(root_fd, rel(path), AT_SYMLINK_NOFOLLOW);
    return 0;
}

static int drive_rmdir(const char *path) {
    charges_note_free(FREE_RMDIR);
    return unlinkat(root_fd, rel(path), AT_REMOVEDIR) == 0 ? 0 : -errno;
}

/* Common end of create and open: takes over `fd`, which is negative when the open failed. A failed
   open is charged as well, but leaves no handle behind. */
static int open_handle(const char *path, int fd, struct fuse_file_info *fi, enum request_kind kind) {
    struct file_rec *rec = charges_file(path);
    if (fd < 0) {
        int e = errno;
        charges_request(kind, rec, caller());
        return -e;
    }
    struct handle *h = malloc(sizeof *h);
    if (!h) {
        close(fd);
        return -ENOMEM;
    }
    h->fd = fd;
    h->rec = rec;
    fi->fh = (uintptr_t)h;
    /* Must precede the charge: a create may not sleep in place, and its delay goes to the file
       only if the file already counts as open. */
    charges_opened(rec);
    charges_request(kind, rec, caller());
    return 0;
}

static int drive_create(const char *path, mode_t mode, struct fuse_file_info *fi) {
    int fd = openat(root_fd, rel(path), fi->flags | O_CREAT, mode);
    if (fd >= 0) give_to_caller(root_fd, rel(path), AT_SYMLINK_NOFOLLOW);
    return open_handle(path, fd, fi, REQ_CREATE);
}

static int drive_open(const char *path, struct fuse_file_info *fi) {
    /* Creation arrives as a separate request, so the file exists by now: O_EXCL with O_CREAT would
       fail with EEXIST, and O_CREAT would need a mode argument. */
    int fd = openat(root_fd, rel(path), fi->flags & ~(O_CREAT | O_EXCL));
    return open_handle(path, fd, fi, REQ_OPEN);
}

static int drive_read(const char *path, char *buf, size_t size, off_t offset,
                      struct fuse_file_info *fi) {
    (void)path;
    struct handle *h = handle_of(fi);
    /* Positioned reads leave the descriptor's offset alone, so several threads can serve one
       handle at once. */
    ssize_t n = pread(h->fd, buf, size, offset);
    int r = n < 0 ? -errno : (int)n;
    /* Adds no delay, but may pay an earlier one: after a create charged 1000 us to the file, a
       first read by an ordinary thread sleeps those 1000 us. */
    charges_request(REQ_FREE, h->rec, caller());
    return r;
}

static int drive_write(const char *path, const char *buf, size_t size, off_t offset,
                       struct fuse_file_info *fi) {
    (void)path;
    struct handle *h = handle_of(fi);
    ssize_t n = pwrite(h->fd, buf, size, offset);
    int r = n < 0 ? -errno : (int)n;
    charges_request(REQ_WRITE, h->rec, caller());
    return r;
}

static int drive_flush(const char *path, struct fuse_file_info *fi) {
    (void)path;
    /* Nothing is buffered here, so only the accounting runs. The kernel sends a flush at each
       close of a descriptor, so a duplicated one charges its handle more than once. */
    charges_request(REQ_FLUSH, handle_of(fi)->rec, caller());
    return 0;
}

static int drive_fsync(const char *path, int datasync, struct fuse_file_info *fi) {
    (void)path;
    struct handle *h = handle_of(fi);
    int r = (datasync ? fdatasync(h->fd) : fsync(h->fd)) == 0 ? 0 : -errno;
    charges_request(REQ_FSYNC, h->rec, caller());
    return r;
}

static int drive_release(const char *path, struct fuse_file_info *fi) {
    (void)path;
    struct handle *h = handle_of(fi);
    close(h->fd);
    charges_note_free(FREE_RELEASE);
    /* Needs the record, so it comes before the free. Debts still on the file are handed on here
       rather than slept. */
    charges_released(h->rec);
    free(h);
    return 0;
}

/* A change of attributes: on the handle when the kernel names one, else by path. */
static struct file_rec *setattr_rec(const char *path, struct fuse_file_info *fi) {
    if (fi) return handle_of(fi)->rec;
    return path ? charges_file(path) : NULL;
}

/* Reads errno when `r` is not 0, so callers must let nothing that could change it run between
   their system call and this one. Failed changes are charged too. */
static int setattr_done(int r, const char *path, struct fuse_file_info *fi) {
    r = r == 0 ? 0 : -errno;
    charges_request(REQ_SETATTR, setattr_rec(path, fi), caller());
    return r;
}

static int drive_utimens(const char *path, const struct timespec tv[2], struct fuse_file_info *fi) {
    int r = fi ? futimens(handle_of(fi)->fd, tv)
               : utimensat(root_fd, rel(path), tv, AT_SYMLINK_NOFOLLOW);
    return setattr_done(r, path, fi);
}

static int drive_truncate(const char *path, off_t size, struct fuse_file_info *fi) {
    int r;
    if (fi) {
        r = ftruncate(handle_of(fi)->fd, size);
    } else {
        int fd = openat(root_fd, rel(path), O_WRONLY);
        r = fd < 0 ? -1 : ftruncate(fd, size);
        if (fd >= 0) {
            /* Protects the error of a failed ftruncate from close: an EFBIG must still be in errno
               when setattr_done reads it. */
            int e = errno;
            close(fd);
            errno = e;
        }
    }
    return setattr_done(r, path, fi);
}

static int drive_chmod(const char *path, mode_t mode, struct fuse_file_info *fi) {
    int r = fi ? fchmod(handle_of(fi)->fd, mode) : fchmodat(root_fd, rel(path), mode, 0);
    return setattr_done(r, path, fi);
}

static int drive_chown(const char *path, uid_t uid, gid_t gid, struct fuse_file_info *fi) {
    int r = fi ? fchown(handle_of(fi)->fd, uid, gid)
               : fchownat(root_fd, rel(path), uid, gid, AT_SYMLINK_NOFOLLOW);
    return setattr_done(r, path, fi);
}

static int drive_unlink(const char *path) {
    int r = unlinkat(root_fd, rel(path), 0) == 0 ? 0 : -errno;
    /* Charged before the record is retired; afterwards charges_file would make a new record for a
       name that no longer exists. */
    charges_request(REQ_UNLINK, charges_file(path), caller());
    if (r == 0) charges_removed(path);
    return r;
}

static int drive_rename(const char *from, const char *to, unsigned int flags) {
    int r = renameat2(root_fd, rel(from), root_fd, rel(to), flags) == 0 ? 0 : -errno;
    /* Moves the record first, so the charge below finds it at `to`; after a failure the file is
       still at `from`. An exchange is left out because both files live on, while this call would
       retire the record at `to`. */
    if (r == 0 && !(flags & RENAME_EXCHANGE)) charges_renamed(from, to);
    charges_request(REQ_RENAME, charges_file(r == 0 ? to : from), caller());
    return r;
}

static int drive_statfs(const char *path, struct statvfs *st) {
    (void)path;
    /* Describes the file system holding the backing directory, whichever path was asked about. */
    int r = fstatvfs(root_fd, st) == 0 ? 0 : -errno;
    charges_note_free(FREE_STATFS);
    charges_request(REQ_FREE, NULL, caller());
    return r;
}

const struct fuse_operations drive_operations = {
    .init = drive_init,
    .getattr = drive_getattr,
    .opendir = drive_opendir,
    .readdir = drive_readdir,
    .releasedir = drive_releasedir,
    .mkdir = drive_mkdir,
    .rmdir = drive_rmdir,
    .create = drive_create,
    .open = drive_open,
    .read = drive_read,
    .write = drive_write,
    .flush = drive_flush,
    .fsync = drive_fsync,
    .release = drive_release,
    .utimens = drive_utimens,
    .truncate = drive_truncate,
    .chmod = drive_chmod,
    .chown = drive_chown,
    .unlink = drive_unlink,
    .rename = drive_rename,
    .statfs = drive_statfs,
};
