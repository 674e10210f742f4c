// A name that moves to a new file between its look-up and its open, as
// another copy's save does when it renames its new file over the old one:
// loads, probes and saves look again and never report such a file as one
// that cannot be opened. A real renaming process, and a double that renames
// at each step of a look-up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/posix/posix_files.h"
#include "support/fake_clock.h"
#include "support/faulty_system_calls.h"
#include "support/temp_dir.h"
#include "util/shared_files.h"

namespace juxo::test {
namespace {

using Op = FaultySystemCalls::Op;

const std::string kFirst = "; first\r\nSystemName One\r\n";
const std::string kSecond = "; second, a little longer\r\nSystemName Two\r\n";

// Another process saving the file over and over, as a copy of the program
// does: a whole new file written beside it, then renamed over it.
class Renamer {
 public:
  Renamer(const TempDir& dir, const std::string& name) {
    void* shared = mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return;
    renames_ = new (shared) std::atomic<long>(0);
    child_ = fork();
    if (child_ != 0) return;
    const std::string temporary = dir.File(".renamer"), target = dir.File(name);
    for (long round = 0;; ++round) {
      const std::string& bytes = round % 2 == 0 ? kFirst : kSecond;
      const int file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (file < 0 || write(file, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        _exit(1);
      close(file);
      if (rename(temporary.c_str(), target.c_str()) != 0) _exit(1);
      renames_->fetch_add(1);
    }
  }
  ~Renamer() {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (renames_ != nullptr) munmap(renames_, sizeof(std::atomic<long>));
  }
  Renamer(const Renamer&) = delete;
  Renamer& operator=(const Renamer&) = delete;

  bool Running() const { return child_ > 0; }
  long Renames() const { return renames_->load(); }

 private:
  std::atomic<long>* renames_ = nullptr;
  pid_t child_ = -1;
};

// One use of JUXO1.CFG: "" when it did what it should, else what it gave.
using Use = std::function<std::string(PosixFiles& files, FakeClock& clock)>;

std::string Loaded(const TextFileContent& content) {
  if (content.status != LoadStatus::kLoaded) {
    return content.status == LoadStatus::kMissing ? "missing" : "Can't open";
  }
  const std::vector<std::string> first = TextLines(kFirst), second = TextLines(kSecond);
  return content.lines == first || content.lines == second ? "" : "a mix";
}

std::string Opened(Outcome outcome) {
  return outcome == Outcome::kOpened    ? ""
         : outcome == Outcome::kHeld    ? "held"
         : outcome == Outcome::kMissing ? "missing"
                                        : "refused";
}

struct UseCase {
  const char* title;
  Use use;
  // The name as a listing showed it, opened as it stands, no look-up first.
  bool listed = false;
};

const UseCase kUses[] = {
    {"load \"rt\"",
     [](PosixFiles& files, FakeClock& clock) {
       return Loaded(LoadTextFile(files, clock, "JUXO1.CFG", OpenMode::kReadText));
     }},
    {"load \"a+t\"",
     [](PosixFiles& files, FakeClock& clock) {
       return Loaded(LoadTextFile(files, clock, "JUXO1.CFG", OpenMode::kReadAppendText));
     }},
    {"exists",
     [](PosixFiles& files, FakeClock& clock) {
       return FileExists(files, clock, "JUXO1.CFG") ? "" : "gone";
     }},
    {"writers' probe",
     [](PosixFiles& files, FakeClock&) { return Opened(files.ProbeWriters("JUXO1.CFG")); }},
    {"read after a listing",
     [](PosixFiles& files, FakeClock&) {
       if (!files.EachName([](std::string_view) {})) return std::string("no listing");
       std::string bytes;
       return Opened(files.TryRead("JUXO1.CFG", OpenMode::kReadText, kMaxFileBytes, bytes));
     },
     true},
};

TEST(MovedName, UsesBesideARenamingSaveAlwaysFindTheFile) {
  constexpr long kRounds = 400;
  for (const bool proc : {true, false}) {
    for (const UseCase& use : kUses) {
      SCOPED_TRACE(testing::Message() << use.title << (proc ? "" : ", without /proc"));
      TempDir dir;
      dir.Put("JUXO1.CFG", kFirst);
      Renamer renamer(dir, "JUXO1.CFG");
      ASSERT_TRUE(renamer.Running());
      while (renamer.Renames() == 0) sched_yield();
      // At least kRounds uses, and until the other process has saved kRounds
      // times since the first: the two overlap whatever the scheduler does.
      const long start = renamer.Renames();
      std::map<std::string, int> failures;
      for (long round = 0; round < kRounds || renamer.Renames() - start < kRounds; ++round) {
        PosixSystemCalls real(dir.Path());
        FaultySystemCalls calls(real);
        if (!proc) calls.NoProc();
        PosixFiles files(calls);
        FakeClock clock;
        if (std::string wrong = use.use(files, clock); !wrong.empty()) ++failures[wrong];
        EXPECT_TRUE(clock.Naps().empty());
      }
      EXPECT_EQ(failures, (std::map<std::string, int>{}));
    }
  }
}

// Another process renaming a new file over the name right after each look-up
// opens it (the O_PATH open of its last part), `moves` times in all (-1:
// every time).
class MovingName : public FaultySystemCalls {
 public:
  MovingName(SystemCalls& real, const TempDir& dir, std::string file, int moves)
      : FaultySystemCalls(real), dir_(dir), file_(std::move(file)), moves_(moves) {}
  int Open(int at, const std::string& name, int flags, mode_t mode) override {
    const int result = FaultySystemCalls::Open(at, name, flags, mode);
    if (name == file_ && (flags & O_PATH) != 0) {
      ++looks_;
      if (moves_ != 0) {
        --moves_;
        dir_.Put(".saved", looks_ % 2 == 0 ? kFirst : kSecond);
        std::rename(dir_.File(".saved").c_str(), dir_.File(file_).c_str());
      }
    }
    return result;
  }
  int Looks() const { return looks_; }

 private:
  const TempDir& dir_;
  std::string file_;
  int moves_;
  int looks_ = 0;
};

// Without /proc every open is by name, so each move is seen: a move or two
// costs a look more each and no wait; a name that never stops moving gives
// up after a bounded number of looks, at once, as a file that cannot be
// opened. With /proc the file that was looked up is read through its own
// descriptor, and a move is no matter at all. The file is spelled in lower
// case, as DOS emulators make names, so that a read goes the whole way: a
// name that stands as it is spelled is read through the descriptor of one
// open, with no look-up for a move to come between.
TEST(MovedName, EachUseLooksAgainAFewTimesWithoutWaiting) {
  struct Case {
    int moves;
    bool proc;
    bool found;
  } cases[] = {{1, false, true}, {3, false, true}, {-1, false, false}, {-1, true, true}};
  for (const UseCase& use : kUses) {
    if (use.listed) continue;  // no look-up to move under
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << use.title << ", " << c.moves << " moves"
                                      << (c.proc ? "" : ", without /proc"));
      TempDir dir;
      dir.Put("juxo1.cfg", kFirst);
      PosixSystemCalls real(dir.Path());
      MovingName calls(real, dir, "juxo1.cfg", c.moves);
      if (!c.proc) calls.NoProc();
      PosixFiles files(calls);
      FakeClock clock;
      const std::string wrong = use.use(files, clock);
      if (c.found) {
        EXPECT_EQ(wrong, "");
      } else {
        EXPECT_TRUE(wrong == "Can't open" || wrong == "refused" || wrong == "gone") << wrong;
      }
      EXPECT_TRUE(clock.Naps().empty());
      // Every look but the last found the name moved; the last, the file.
      if (c.moves > 0) {
        EXPECT_EQ(calls.Looks(), c.moves + 1);
      } else {
        EXPECT_LE(calls.Looks(), c.proc ? 1 : 20);
      }
      EXPECT_EQ(calls.OpenDescriptors(), 0u);
    }
  }
}

}  // namespace
}  // namespace juxo::test
