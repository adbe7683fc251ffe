/* The benchmark's floor: what a listing run costs at least on this machine.
 * It reads every input file of a board once and writes a file as long as the
 * listing, both in blocks of 1 MiB, and gets that file onto the disk as the
 * program does its listing (fsync of the file, then of its directory), and
 * does nothing else.
 *
 *   floor INPUTS OUTPUT BYTES
 *
 * INPUTS names the board's input files, one path a line (relative to the
 * current directory, where the board is). Standard C and the two POSIX calls
 * of the flush: the streams are unbuffered, so every block is one read or
 * write of the system. Exit status
 * 0, or 1 with a message when a file cannot be read or written. */
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define BLOCK (1 << 20)

static char block[BLOCK];
static char list_buffer[BLOCK];

static int fail(const char* what, const char* path) {
  fprintf(stderr, "floor: cannot %s %s\n", what, path);
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: floor INPUTS OUTPUT BYTES\n");
    return 2;
  }
  char* end;
  long long bytes = strtoll(argv[3], &end, 10);
  if (*end != '\0' || bytes < 0) return fail("use the size", argv[3]);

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
