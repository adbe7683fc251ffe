/* The benchmark's floor: what a listing run costs at least on this machine.
 * It reads every input file of a board once and writes a file as long as the
 * listing, both in blocks of 1 MiB, and gets that file onto the disk as the
 * program does its listing (fsync of the file, then of its directory), and
 * does nothing else.
 *
 *   floor INPUTS OUTPUT BYTES
 *   floor INPUTS --files LIST DIRECTORY THREADS
 *
 * INPUTS names the board's input files, one path a line (relative to the
 * current directory, where the board is). Standard C, and POSIX for the
 * flush and the site: the streams are unbuffered, so every block is one read
 * or write of the system.
 *
 * With --files it writes a site's files instead of one listing: LIST holds a
 * line "SIZE PATH" for each (as find -printf '%s %P\n' gives them), and each
 * is created under DIRECTORY (made with the directories the paths name) as
 * long as it is, THREADS threads taking the files in turn; then the file
 * system is flushed as the program flushes a site (syncfs). Exit status
 * 0, or 1 with a message when a file cannot be read or written. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <libgen.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define BLOCK (1 << 20)

static char block[BLOCK];
static char list_buffer[BLOCK];

static int fail(const char* what, const char* path) {
  fprintf(stderr, "floor: cannot %s %s\n", what, path);
  return 1;
}

/* The files of --files, and the next one to be taken. */
struct site_file {
  long long size;
  char* path;
};
static struct site_file* site_files;
static size_t site_count, site_next;
static int site_failed;
static pthread_mutex_t site_lock = PTHREAD_MUTEX_INITIALIZER;

/* Makes every directory that leads to `path` (a path under the site). */
static int make_parents(char* path) {
  for (char* slash = strchr(path + 1, '/'); slash; slash = strchr(slash + 1, '/')) {
    *slash = '\0';
    const int made = mkdir(path, 0755) == 0 || errno == EEXIST;
    *slash = '/';
    if (!made) return fail("make the directory of", path);
  }
  return 0;
}

/* Writes files of the site until none is left, each in 1 MiB blocks. */
static void* write_site_files(void* unused) {
  (void)unused;
  for (;;) {
    pthread_mutex_lock(&site_lock);
    const size_t k = site_next < site_count && !site_failed ? site_next++ : site_count;
    pthread_mutex_unlock(&site_lock);
    if (k == site_count) return NULL;
    const int out = open(site_files[k].path, O_WRONLY | O_CREAT | O_EXCL, 0644);
    long long left = site_files[k].size;
    while (out >= 0 && left > 0) {
      const ssize_t written = write(out, block, left < BLOCK ? (size_t)left : BLOCK);
      if (written <= 0) break;
      left -= written;
    }
    if (out < 0 || close(out) != 0 || left > 0) {
      fail("write", site_files[k].path);
      pthread_mutex_lock(&site_lock);
      site_failed = 1;
      pthread_mutex_unlock(&site_lock);
      return NULL;
    }
  }
}

static int write_site(const char* list_path, const char* directory, const char* threads_text) {
  char* end;
  const long threads = strtol(threads_text, &end, 10);
  if (*end != '\0' || threads < 1 || threads > 64) return fail("use the thread count", threads_text);
  FILE* list = fopen(list_path, "r");
  if (!list) return fail("open", list_path);
  size_t room = 0;
  long long size;
  char name[4096];
  while (fscanf(list, "%lld %4095s", &size, name) == 2) {
    if (site_count == room) {
      room = room ? 2 * room : 1024;
      site_files = realloc(site_files, room * sizeof *site_files);
      if (!site_files) return fail("hold the list", list_path);
    }
    const size_t length = strlen(directory) + strlen(name) + 2;
    site_files[site_count].size = size;
    site_files[site_count].path = malloc(length);
    if (!site_files[site_count].path) return fail("hold the list", list_path);
    snprintf(site_files[site_count].path, length, "%s/%s", directory, name);
    if (make_parents(site_files[site_count].path) != 0) return 1;
    ++site_count;
  }
  if (ferror(list) || !feof(list)) return fail("read", list_path);
  fclose(list);
  pthread_t others[64];
  for (long t = 1; t < threads; ++t) {
    if (pthread_create(&others[t], NULL, write_site_files, NULL) != 0) return fail("start a thread for", directory);
  }
  write_site_files(NULL);
  for (long t = 1; t < threads; ++t) pthread_join(others[t], NULL);
  if (site_failed) return 1;
  const int dir = open(directory, O_RDONLY | O_DIRECTORY);
  if (dir < 0 || syncfs(dir) != 0) return fail("flush the file system of", directory);
  close(dir);
  return 0;
}

int main(int argc, char** argv) {
  const int site = argc == 6 && strcmp(argv[2], "--files") == 0;
  if (argc != 4 && !site) {
    fprintf(stderr, "usage: floor INPUTS OUTPUT BYTES\n       floor INPUTS --files LIST DIRECTORY THREADS\n");
    return 2;
  }
  char* end;
  long long bytes = site ? 0 : strtoll(argv[3], &end, 10);
  if (!site && (*end != '\0' || bytes < 0)) return fail("use the size", argv[3]);

  FILE* list = fopen(argv[1], "r");
  if (!list) return fail("open", argv[1]);
  setvbuf(list, list_buffer, _IOFBF, sizeof list_buffer);
  char path[4096];
  while (fgets(path, sizeof path, list)) {
    path[strcspn(path, "\n")] = '\0';
    if (path[0] == '\0') continue;
    FILE* in = fopen(path, "rb");
    if (!in) return fail("open", path);
    setvbuf(in, NULL, _IONBF, 0);
    while (fread(block, 1, BLOCK, in) == BLOCK) {
    }
    if (ferror(in)) return fail("read", path);
    fclose(in);
  }
  if (ferror(list)) return fail("read", argv[1]);
  fclose(list);
  if (site) return write_site(argv[3], argv[4], argv[5]);

  FILE* out = fopen(argv[2], "wb");
  if (!out) return fail("create", argv[2]);
  setvbuf(out, NULL, _IONBF, 0);
  while (bytes > 0) {
    const size_t n = bytes < BLOCK ? (size_t)bytes : BLOCK;
    if (fwrite(block, 1, n, out) != n) return fail("write", argv[2]);
    bytes -= (long long)n;
  }
  if (fflush(out) != 0 || fsync(fileno(out)) != 0) return fail("flush", argv[2]);
  if (fclose(out) != 0) return fail("write", argv[2]);
  char dir_path[4096];
  snprintf(dir_path, sizeof dir_path, "%s", argv[2]);
  const int dir = open(dirname(dir_path), O_RDONLY | O_DIRECTORY);
  if (dir < 0 || fsync(dir) != 0) return fail("flush the directory of", argv[2]);
  close(dir);
  return 0;
}
