/* The floor of the paste figure: a C program that puts its terminal in raw
 * mode, says so with the bytes "[ready]", reads until it has been sent the
 * number of bytes given as its argument, and then answers with one byte,
 * "!". It reads in pieces as large as the terminal hands them over and does
 * nothing with them, so it is what a program that takes a paste cannot beat.
 * Afterwards it waits until it is killed, as the program stays in its menu.
 * With "signals" it keeps the terminal's signal keys, in the raw mode that
 * juxocfg sets (no line editing, echo, CR translation or flow control): the
 * kernel's line discipline then looks at each byte on its own, as it does
 * for juxocfg, so this is the floor of a program that keeps them.
 *
 *   raw_sink <bytes> [signals] */
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

static int put(const char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(1, bytes + done, size - done);
    if (n <= 0) return -1;
    done += (size_t)n;
  }
  return 0;
}

int main(int argc, char** argv) {
  int signals = argc == 3 && strcmp(argv[2], "signals") == 0;
  if (argc != 2 && !signals) return 2;
  long long wanted = atoll(argv[1]);
  struct termios mode;
  if (tcgetattr(0, &mode) != 0) return 1;
  if (signals) {
    mode.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
    mode.c_iflag &= ~(tcflag_t)(ICRNL | INLCR | IGNCR | IXON | IXOFF);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
  } else {
    cfmakeraw(&mode);
  }
  if (tcsetattr(0, TCSANOW, &mode) != 0) return 1;
  if (put("[ready]", 7) != 0) return 1;

  static char buffer[65536];
  long long got = 0;
  while (got < wanted) {
    ssize_t n = read(0, buffer, sizeof buffer);
    if (n <= 0) return 1;
    got += n;
  }
  if (put("!", 1) != 0) return 1;
  for (;;) pause();
}
