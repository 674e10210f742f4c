/* The reference of the start-up figures: a C program that writes the bytes
 * of juxocfg's first main menu, in the benchmark's game directory (10 plays
 * per day, multinode on), in one call. The benchmark builds it static (the
 * limit), against the shared libc only, and against the shared libc and
 * libtinfo, and checks on every run that what the terminal shows is byte for
 * byte what juxocfg shows.
 *
 * With the argument --stay, as the benchmark starts it, it waits after the
 * write until it is killed, as juxocfg waits in its menu, so that both end
 * their frame alike and its peak resident memory can be read while it still
 * runs. Without it, it exits. */
#include <string.h>
#include <unistd.h>

static const char kFrame[] =
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "  JuxoCfg v1.00\n"
    "  Main Menu\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "  (S)etup Nodes\n"
    "  (N)umber of plays per day: 10\n"
    "  (M)ultinode support is ON!\n"
    "  (Q)uit to Dos\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "  Enter Selection or (Q) to Quit to DOS";

int main(int argc, char** argv) {
  size_t done = 0;
  while (done < sizeof kFrame - 1) {
    ssize_t put = write(1, kFrame + done, sizeof kFrame - 1 - done);
    if (put <= 0) return 1;
    done += (size_t)put;
  }
  if (argc > 1 && strcmp(argv[1], "--stay") == 0) {
    for (;;) pause();
  }
  return 0;
}
