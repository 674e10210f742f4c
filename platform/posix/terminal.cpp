#include "platform/posix/terminal.h"

#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <pthread.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/posix/signals.h"
#include "util/cp437.h"

namespace juxo {

using namespace signals;

namespace {

bool LocaleIsUtf8() {
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return false;
  const char* codeset = nl_langinfo_l(CODESET, locale);
  const bool utf8 =
      codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
  freelocale(locale);
  return utf8;
}

// ESCDELAY in milliseconds, as curses programs honour it.
int EscapeDelay() {
  const char* text = std::getenv("ESCDELAY");
  if (text == nullptr) return KeyDecoder::kDefaultEscapeDelay;
  int delay = 0;
  const char* end = text + std::strlen(text);
  const auto [at, error] = std::from_chars(text, end, delay);
  if (error != std::errc() || at != end || delay < 0 || delay > 60'000)
    return KeyDecoder::kDefaultEscapeDelay;
  return delay;
}

unsigned char EraseCharacter(bool terminal, const struct termios& settings) {
  if (terminal && settings.c_cc[VERASE] != _POSIX_VDISABLE) return settings.c_cc[VERASE];
  return 127;
}

// The settings are read once, and that read is also the test of a terminal
// (isatty asks the same question of the driver).
bool ReadSettings(int fd, struct termios& settings) {
  if (tcgetattr(fd, &settings) == 0) return true;
  settings = {};
  return false;
}

// One ioctl. The C library's tcsetattr reads the settings back before and
// after it sets them, which is two more calls for an answer nobody here
// uses: whatever the driver took, raw mode is only ever asked again. TCSETS
// reads the kernel's own structure, which is the head of this one: the four
// flag words, the line discipline, then the control characters, the ones
// indexed by VERASE, VMIN and the others first.
static_assert(offsetof(struct termios, c_line) == 4 * sizeof(tcflag_t) &&
                  offsetof(struct termios, c_cc) == offsetof(struct termios, c_line) + 1 &&
                  NCCS >= 19,
              "the settings do not begin as the kernel's own do");
void SetTerminal(int fd, const struct termios& settings) {
  while (ioctl(fd, TCSETS, &settings) < 0 && errno == EINTR) {
  }
}

void SetAction(int signal_number, void (*handler)(int), struct sigaction* old) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a wait ends when a signal comes
  sigaction(signal_number, &action, old);
}

}  // namespace

// A UTF-8 locale wins; otherwise only a terminal known by its name to show
// CP437 gets the bytes from 128 to 159 raw. No terminal description is
// needed for that: the BBS terminals often have none.
Charset TerminalCharset() {
  if (LocaleIsUtf8()) return Charset::kUtf8;
  const char* term = std::getenv("TERM");
  return term != nullptr && TerminalShowsCp437(term) ? Charset::kCp437 : Charset::kEightBit;
}

PosixTerminal::PosixTerminal(int input_fd, int output_fd)
    : GatheringConsole(&TerminalCharset),
      input_fd_(input_fd),
      output_fd_(output_fd),
      input_is_terminal_(ReadSettings(input_fd, saved_)),
      decoder_(EraseCharacter(input_is_terminal_, saved_), false, EscapeDelay()) {
  g_terminating = 0;
  g_stop = 0;
  g_continued = 0;
  // One call a signal sets ours and reads the old action. A signal that the
  // parent made us ignore (nohup's SIGHUP, a background job's SIGINT) stays
  // ignored: its old action goes back at once, and all seven are blocked
  // meanwhile, so that none is caught in between. Ignoring a blocked
  // signal again drops it if it came.
  sigset_t handled;
  sigset_t before;
  sigemptyset(&handled);
  for (int s : kHandled) sigaddset(&handled, s);
  pthread_sigmask(SIG_BLOCK, &handled, &before);
  for (std::size_t i = 0; i < kHandled.size(); ++i) {
    const int s = kHandled[i];
    void (*handler)(int) = s == SIGTSTP ? OnStop : s == SIGCONT ? OnContinue : OnTerminate;
    if (s == SIGPIPE) handler = SIG_IGN;  // a write to a closed pipe fails with EPIPE instead
    SetAction(s, handler, &old_actions_[i]);
    if (old_actions_[i].sa_handler == SIG_IGN && handler != SIG_IGN)
      sigaction(s, &old_actions_[i], nullptr);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (input_is_terminal_) {
    raw_wanted_ = true;
    EnterRawMode();
    if ((saved_.c_lflag & ISIG) != 0) {
      auto key = [this](int index) {
        return saved_.c_cc[index] == _POSIX_VDISABLE ? -1 : int{saved_.c_cc[index]};
      };
      decoder_.SetSignalKeys(key(VINTR), key(VQUIT), key(VSUSP));
    }
  }
}

PosixTerminal::~PosixTerminal() {
  Restore();
  for (std::size_t i = 0; i < kHandled.size(); ++i)
    sigaction(kHandled[i], &old_actions_[i], nullptr);
}

void PosixTerminal::Restore() {
  Flush();
  if (raw_wanted_) {
    SetTerminal(input_fd_, saved_);
    raw_wanted_ = false;
  }
}

// Raw mode: no line editing and no echo, Enter as 13 and Ctrl-Enter as 10,
// no flow control (Ctrl-S would hold back all output while keys still act;
// Ctrl-S and Ctrl-Q are keys). The signal keys and the output processing
// stay as they are.
void PosixTerminal::EnterRawMode() {
  struct termios raw = saved_;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  SetTerminal(input_fd_, raw);
}

void PosixTerminal::HandleSignals() {
  if (g_terminating != 0) throw Interrupted{g_terminating};
  if (g_stop != 0) {
    g_stop = 0;
    Suspend();
  }
  if (g_continued != 0) {
    // Stopped by other means: whoever had the terminal meanwhile may have
    // changed its settings.
    g_continued = 0;
    if (raw_wanted_) EnterRawMode();
    SetNormalKeypad();
  }
}

// Ctrl-Z: the terminal as it was, a stop by the signal's own default
// action, and raw mode again when the shell continues us. In a process
// group that no shell controls, the system discards the stop and we go on.
void PosixTerminal::Suspend() {
  Flush();
  if (raw_wanted_) SetTerminal(input_fd_, saved_);
  struct sigaction ours {};
  SetAction(SIGTSTP, SIG_DFL, &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
  g_continued = 0;
  if (raw_wanted_) EnterRawMode();
  SetNormalKeypad();
}

// The signal keys that came in an extended form, where the terminal's driver
// raised nothing: the signal goes to the terminal's foreground jobs as the
// driver would send it, and is handled as any other.
void PosixTerminal::Take(std::size_t from) {
  std::size_t kept = from;
  while (kept < keys_.size() && keys_[kept] < KeyDecoder::kInterruptKey) ++kept;
  for (std::size_t i = kept; i < keys_.size(); ++i) {
    const int key = keys_[i];
    if (key < KeyDecoder::kInterruptKey) {
      keys_[kept++] = key;
      continue;
    }
    const int signal_number = key == KeyDecoder::kInterruptKey ? SIGINT
                              : key == KeyDecoder::kQuitKey    ? SIGQUIT
                                                               : SIGTSTP;
    const pid_t group = tcgetpgrp(input_fd_);
    if (group <= 0 || killpg(group, signal_number) != 0) raise(signal_number);
  }
  keys_.resize(kept);
}

// What the decoder holds, decoded as `idle` milliseconds after its last
// byte came.
void PosixTerminal::DecodeHeld(std::int64_t idle) {
  const std::size_t from = keys_.size();
  decoder_.Decode(static_cast<int>(std::min<std::int64_t>(idle, INT_MAX)), keys_);
  Take(from);
}

// A key that is already decoded costs only the checks that every key read
// owes: a signal, what is gathered, a failed write.
int PosixTerminal::ReadKey() {
  for (;;) {
    if (AnySignal()) HandleSignals();
    Flush();
    if (output_failed_) throw EndOfInput{};
    LearnKeys();
    if (next_key_ < keys_.size()) break;
    if (input_ended_) throw EndOfInput{};
    std::int64_t timeout = -1;
    if (decoder_.Waiting()) {
      // A held Esc or partial sequence whose delay has run out is settled
      // before anything newer is read, however long the program was busy.
      const std::int64_t idle = Milliseconds() - last_byte_;
      if (idle >= decoder_.escape_delay()) {
        DecodeHeld(idle);
        continue;
      }
      timeout = decoder_.escape_delay() - idle;
    }
    const Wake wake = Wait(input_fd_, POLLIN, timeout);
    if (wake != Wake::kSignal && wake != Wake::kTimeout) Gather();
  }
  const int key = keys_[next_key_++];
  if (next_key_ == keys_.size()) {
    keys_.clear();
    next_key_ = 0;
  }
  return key;
}

// Reading the terminal description costs more than anything else before the
// first screen, so it comes after that screen is written; the bytes typed
// meanwhile wait in the terminal's queue and are decoded only after this.
// A script's bytes are never decoded, so it needs no description.
//
// A program that ended badly before may have left the cursor keys in their
// application mode; the normal mode makes what arrives known, and in it
// "ESC O D" is PuTTY's Ctrl+Left rather than Left. Nothing turns it back at
// the end: it is the mode a shell leaves the terminal in. Never smkx: the
// built-in forms are those of the normal mode.
void PosixTerminal::LearnKeys() {
  if (keys_learned_) return;
  keys_learned_ = true;
  if (!input_is_terminal_) return;
  decoder_.SetUtf8(charset() == Charset::kUtf8);
  std::string keypad_off = LearnTerminalKeys(decoder_);
  if (isatty(output_fd_)) keypad_off_ = std::move(keypad_off);
  SetNormalKeypad();
  const char* term = std::getenv("TERM");
  decoder_.SetTerminal(term != nullptr ? term : "", KeyDecoder::SetsNormalCursorKeys(keypad_off_));
}

void PosixTerminal::SetNormalKeypad() {
  if (!keypad_off_.empty()) WriteGathered(keypad_off_);
}

// One read of what the terminal has sent, up to a page: a paste of a
// megabyte then takes a few hundred reads and waits, not thousands. The end
// of input and a read error (a hang-up) both end the keys for good.
void PosixTerminal::Gather() {
  // Keys still unread (a pause gathers more) move to the front, so that
  // the read ones do not pile up.
  keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(next_key_));
  next_key_ = 0;
  const std::size_t from = keys_.size();
  unsigned char bytes[4096];
  const ssize_t got = read(input_fd_, bytes, sizeof bytes);
  if (got > 0 && !input_is_terminal_) {
    // A script's bytes are keys as they come: 0 and a code is an extended
    // key, an escape is Esc.
    keys_.insert(keys_.end(), bytes, bytes + got);
  } else if (got > 0) {
    last_byte_ = Milliseconds();
    decoder_.Feed(
        std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(got)));
    decoder_.Decode(0, keys_);
    Take(from);
  } else if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
    return;
  } else {
    input_ended_ = true;
    decoder_.Finish(keys_);
    Take(from);
  }
}

// A failure is noted for the next key read or pause.
void PosixTerminal::WriteGathered(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size() && !output_failed_ && g_terminating == 0) {
    const ssize_t put = write(output_fd_, bytes.data() + done, bytes.size() - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
    } else if (put < 0 && errno == EINTR) {
      // Once the program ends (checked above), the rest does not matter.
    } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Only a terminating signal cuts the wait short: a stop or continue
      // stays pending for the next key read instead of waking this at once.
      if (Wait(output_fd_, POLLOUT, -1, TerminatingSignal) == Wake::kHangUp) output_failed_ = true;
    } else {
      output_failed_ = true;
    }
  }
}

void PosixTerminal::Pause(int milliseconds) {
  HandleSignals();
  Flush();
  if (output_failed_) throw EndOfInput{};
  LearnKeys();
  // The clock counts whole milliseconds, so the one under way may be nearly
  // over: one more keeps the pause from ending early.
  const std::int64_t end = Milliseconds() + milliseconds + 1;
  // Keys typed meanwhile are gathered for the next key read, so that a
  // signal key among them acts at once; only a hang-up of the terminal ends
  // the pause early.
  const int watched = input_is_terminal_ && !input_ended_ ? input_fd_ : -1;
  for (std::int64_t left = milliseconds; left > 0; left = end - Milliseconds()) {
    const Wake wake = Wait(watched, POLLIN, left);
    if (wake == Wake::kReady) {
      // A held Esc whose delay has run out stays an Esc, as in a key read.
      const std::int64_t idle = Milliseconds() - last_byte_;
      if (decoder_.Waiting() && idle >= decoder_.escape_delay()) DecodeHeld(idle);
      Gather();
    }
    if (wake == Wake::kSignal || wake == Wake::kReady) {
      HandleSignals();
    } else if (wake != Wake::kTimeout) {
      input_ended_ = true;
    }
    if (input_ended_) throw EndOfInput{};
  }
}

}  // namespace juxo
