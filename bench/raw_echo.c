/* The reference of the key echo figure: a C program that puts its terminal
 * in the raw mode that juxocfg sets (no line editing, echo, CR translation
 * or flow control; the signal keys kept), says so with the bytes "[ready]",
 * and then answers each key as juxocfg's input field does, with one write:
 * a digit with itself, Backspace (127) with "\b_\b". It keeps no field and
 * draws nothing else, so it is what a program that echoes keys cannot beat.
 * "q" ends it. */
#include <termios.h>
#include <unistd.h>

int main(void) {
  struct termios mode;
  if (tcgetattr(0, &mode) != 0) return 1;
  mode.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
  mode.c_iflag &= ~(tcflag_t)(ICRNL | INLCR | IGNCR | IXON | IXOFF);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  if (tcsetattr(0, TCSANOW, &mode) != 0) return 1;
  if (write(1, "[ready]", 7) != 7) return 1;
  char key = 0;
  while (read(0, &key, 1) == 1 && key != 'q') {
    if (key == 127) {
      if (write(1, "\b_\b", 3) != 3) return 1;
    } else if (key >= '0' && key <= '9') {
      if (write(1, &key, 1) != 1) return 1;
    }
  }
  return 0;
}
