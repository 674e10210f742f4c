#include "platform/windows/windows_files.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "util/cp437.h"

namespace juxo {
namespace {

// The program's names are CP437 bytes; Windows speaks UTF-16.
std::wstring Wide(const std::string& name) {
  std::wstring wide;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    wide.push_back(byte < 128 ? static_cast<wchar_t>(byte)
                              : static_cast<wchar_t>(Cp437Glyph(byte)));
  }
  return wide;
}

// A name from the directory in CP437; a character that CP437 lacks becomes
// "?", which no name of the program holds.
std::string Narrow(const wchar_t* name) {
  std::string narrow;
  for (; *name != L'\0'; ++name) {
    const auto character = static_cast<char32_t>(*name);
    if (character < 128) {
      narrow.push_back(static_cast<char>(character));
    } else {
      const int byte = Cp437HighByte(character);
      narrow.push_back(byte < 0 ? '?' : static_cast<char>(byte));
    }
  }
  return narrow;
}

// A handle owned for one operation.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }
  bool Close() {
    if (!Valid()) return true;
    return CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0;
  }
  void Reset(HANDLE handle) {
    Close();
    handle_ = handle;
  }

 private:
  HANDLE handle_;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Tells the temporary files of this process apart, whichever Files makes
// them: a count of the whole process.
std::atomic<unsigned> temporaries{0};

bool IsWriteMode(OpenMode mode) {
  return mode == OpenMode::kWriteText || mode == OpenMode::kReadAppendText;
}

Outcome OutcomeOf(DWORD error) {
  switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return Outcome::kHeld;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return Outcome::kMissing;
    default:
      return Outcome::kRefused;
  }
}

// ERROR_DISK_QUOTA_EXCEEDED, which MinGW's headers lack.
constexpr DWORD kDiskQuotaExceeded = 1295;

// The fault that a failed call's error names; a missing file names none.
FileFault FaultOf(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return FileFault::kNone;
    case ERROR_ACCESS_DENIED:
      return FileFault::kPermission;
    case ERROR_WRITE_PROTECT:
      return FileFault::kReadOnlyFileSystem;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return FileFault::kNoSpace;
    case kDiskQuotaExceeded:
      return FileFault::kQuota;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return FileFault::kHeld;
    case ERROR_FILE_TOO_LARGE:
      return FileFault::kTooLarge;
    default:
      return FileFault::kInputOutput;
  }
}

// The fault of a call that failed with `error`, never none.
FileFault FailedCall(DWORD error = GetLastError()) {
  const FileFault fault = FaultOf(error);
  return fault == FileFault::kNone ? FileFault::kInputOutput : fault;
}

// What stands under a name refused to an open: a directory gives access
// denied too, but no permission would let it be read as a file.
FileFault FaultOfOpen(const std::wstring& path, DWORD error) {
  if (error == ERROR_ACCESS_DENIED) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return FileFault::kNotRegularFile;
    }
  }
  return FaultOf(error);
}

// Opens an existing file, sharing it with every other use, without
// following a reparse point. A directory, a reparse point, a device or a
// file with several links is refused. `fault` names why it was not opened.
Outcome OpenExisting(const std::wstring& path, DWORD access, Handle& handle, FileFault& fault,
                     DWORD* open_error = nullptr) {
  fault = FileFault::kNone;
  handle.Reset(CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle.Valid()) {
    const DWORD error = GetLastError();
    if (open_error != nullptr) *open_error = error;
    fault = FaultOfOpen(path, error);
    return OutcomeOf(error);
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(handle.Get(), &information) == 0) {
    fault = FailedCall();
    return Outcome::kRefused;
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    fault = FileFault::kUntrustedLink;
    return Outcome::kRefused;
  }
  // Several links: a replace would part them, and nothing is rewritten in
  // place here.
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      information.nNumberOfLinks > 1 || GetFileType(handle.Get()) != FILE_TYPE_DISK) {
    fault = FileFault::kNotRegularFile;
    return Outcome::kRefused;
  }
  return Outcome::kOpened;
}

// "a+t" waits as writers do, but reads a file that may not be written.
Outcome OpenForMode(const std::wstring& path, OpenMode mode, Handle& handle, FileFault& fault) {
  if (!IsWriteMode(mode)) return OpenExisting(path, GENERIC_READ, handle, fault);
  const DWORD access = mode == OpenMode::kWriteText ? GENERIC_WRITE : GENERIC_READ | GENERIC_WRITE;
  DWORD error = ERROR_SUCCESS;
  Outcome outcome = OpenExisting(path, access, handle, fault, &error);
  if (outcome == Outcome::kRefused && mode == OpenMode::kReadAppendText &&
      error == ERROR_ACCESS_DENIED) {
    outcome = OpenExisting(path, GENERIC_READ, handle, fault);
  }
  return outcome;
}

// Whether the file at `path` has the read-only attribute, which refuses a
// replace whoever asks; Wine lets the administrator open such a file for
// writing, and then refuses the replace as if another process held it.
bool IsReadOnly(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool WriteAll(HANDLE handle, const std::string& bytes, FileFault& fault) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
    DWORD written = 0;
    if (WriteFile(handle, bytes.data() + done, chunk, &written, nullptr) == 0) {
      fault = FailedCall();
      return false;
    }
    if (written == 0) {  // nothing taken, and no error: nowhere left to put it
      fault = FileFault::kNoSpace;
      return false;
    }
    done += written;
  }
  return true;
}

// A temporary file beside the target, removed again unless kept.
struct Temporary {
  std::wstring path;
  bool kept = false;
  ~Temporary() {
    if (!path.empty() && !kept) DeleteFileW(path.c_str());
  }
};

// Writes `bytes` to a new file at `temp.path` and flushes it to the disk.
SaveStatus WriteTemporary(Temporary& temp, const std::string& bytes, FileFault& fault) {
  // Shared with nobody but a delete: every handle of the program lets one
  // through, so that a copy's replacement never fails on another's handle.
  Handle handle(CreateFileW(temp.path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.Valid()) {
    const DWORD error = GetLastError();
    temp.path.clear();  // not ours to remove
    fault = FailedCall(error);
    return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT ? SaveStatus::kCantOpen
                                                                        : SaveStatus::kCantWrite;
  }
  if (!WriteAll(handle.Get(), bytes, fault)) return SaveStatus::kCantWrite;
  // A failed flush is a failed save: the data may not be on the disk.
  if (FlushFileBuffers(handle.Get()) == 0 || !handle.Close()) {
    fault = FailedCall();
    return SaveStatus::kCantWrite;
  }
  return SaveStatus::kSaved;
}

// Reads the whole file from its start, as a load reads it: kHeld where
// another node has locked a range of it.
Outcome ReadWhole(HANDLE handle, std::size_t max_bytes, std::string& bytes, FileFault& fault) {
  LARGE_INTEGER size{};
  if (GetFileSizeEx(handle, &size) == 0) {
    fault = FailedCall();
    return Outcome::kRefused;
  }
  if (static_cast<std::uint64_t>(size.QuadPart) > max_bytes) {
    fault = FileFault::kTooLarge;
    return Outcome::kRefused;
  }
  bytes.clear();
  char buffer[4096];
  for (;;) {
    DWORD count = 0;
    // A range another node has locked: the whole load is tried again.
    if (ReadFile(handle, buffer, sizeof buffer, &count, nullptr) == 0) {
      fault = FailedCall();
      return fault == FileFault::kHeld ? Outcome::kHeld : Outcome::kRefused;
    }
    if (count == 0) return Outcome::kOpened;
    bytes.append(buffer, count);
    // Stops one byte past the largest file, whatever its size said.
    if (bytes.size() > max_bytes) {
      fault = FileFault::kTooLarge;
      return Outcome::kRefused;
    }
  }
}

// The lock of this program's copies on the byte at 2^62 of a file, far above
// the ranges where DOS programs lock and where the game never reads, taken
// without waiting and let go before the handle closes (it is released at
// the close too, but only at some time after it).
class CopiesLock {
 public:
  enum class Taken { kLocked, kHeld, kNoLocks, kFailed };
  explicit CopiesLock(HANDLE handle) : handle_(handle) {}
  CopiesLock(const CopiesLock&) = delete;
  CopiesLock& operator=(const CopiesLock&) = delete;
  ~CopiesLock() {
    if (locked_) UnlockFileEx(handle_, 0, 1, 0, &at_);
  }
  Taken Take() {
    at_.Offset = 0;
    at_.OffsetHigh = DWORD{1} << 30;  // 2^62
    if (LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at_) !=
        0) {
      locked_ = true;
      return Taken::kLocked;
    }
    switch (GetLastError()) {
      case ERROR_LOCK_VIOLATION:
      case ERROR_IO_PENDING:
        return Taken::kHeld;
      // A file system (a network share, say) that keeps no locks: nobody can
      // take turns there.
      case ERROR_NOT_SUPPORTED:
      case ERROR_INVALID_FUNCTION:
        return Taken::kNoLocks;
      default:
        return Taken::kFailed;
    }
  }

 private:
  HANDLE handle_;
  OVERLAPPED at_{};
  bool locked_ = false;
};

// What tells a file from every other: its volume and its ID, the 128-bit
// one where the file system gives it, else the 64-bit index.
struct FileIdentity {
  ULONGLONG volume = 0;
  BYTE id[16] = {};
  bool operator==(const FileIdentity& other) const {
    return volume == other.volume && std::equal(std::begin(id), std::end(id), other.id);
  }
};

std::optional<FileIdentity> IdentityOf(HANDLE handle) {
  FileIdentity identity;
  FILE_ID_INFO info{};
  if (GetFileInformationByHandleEx(handle, FileIdInfo, &info, sizeof info) != 0) {
    identity.volume = info.VolumeSerialNumber;
    std::copy(std::begin(info.FileId.Identifier), std::end(info.FileId.Identifier), identity.id);
    return identity;
  }
  BY_HANDLE_FILE_INFORMATION by_handle{};
  if (GetFileInformationByHandle(handle, &by_handle) == 0) return std::nullopt;
  identity.volume = by_handle.dwVolumeSerialNumber;
  const std::uint64_t index =
      (std::uint64_t{by_handle.nFileIndexHigh} << 32) | by_handle.nFileIndexLow;
  for (int i = 0; i < 8; ++i) identity.id[i] = static_cast<BYTE>(index >> (8 * i));
  return identity;
}

// Whether `path` still names the file that `handle` stands for: looked up
// again with no access but its attributes, which no share mode refuses.
bool StillNamed(HANDLE handle, const std::wstring& path) {
  Handle named(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!named.Valid()) return false;
  const std::optional<FileIdentity> opened = IdentityOf(handle);
  const std::optional<FileIdentity> now = IdentityOf(named.Get());
  return opened && now && *opened == *now;
}

}  // namespace

WindowsFiles::WindowsFiles() : WindowsFiles(".") {}

WindowsFiles::WindowsFiles(const std::string& directory) {
  std::wstring given(directory.size(), L'\0');
  given.resize(static_cast<std::size_t>(
      MultiByteToWideChar(CP_UTF8, 0, directory.data(), static_cast<int>(directory.size()),
                          given.data(), static_cast<int>(given.size()))));
  // The full path, so that a later change of the current directory does
  // not matter.
  const DWORD length = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  std::wstring full(length, L'\0');
  if (length == 0 || GetFullPathNameW(given.c_str(), length, full.data(), nullptr) + 1 != length) {
    throw std::runtime_error("cannot tell the game directory's path");
  }
  full.resize(length - 1);
  if (full.empty() || full.back() != L'\\') full.push_back(L'\\');
  directory_ = std::move(full);
}

std::wstring WindowsFiles::PathOf(const std::string& name) const {
  return directory_ + Wide(name);
}

std::wstring WindowsFiles::ExistingPathOf(const std::string& name) const {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(PathOf(name).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return PathOf(name);
  FindClose(search);
  return directory_ + found.cFileName;
}

Outcome WindowsFiles::TryOpen(const std::string& name, OpenMode mode) {
  Handle handle(INVALID_HANDLE_VALUE);
  return OpenForMode(PathOf(name), mode, handle, last_fault_);
}

Outcome WindowsFiles::TryRead(const std::string& name, OpenMode mode, std::size_t max_bytes,
                              std::string& bytes) {
  Handle handle(INVALID_HANDLE_VALUE);
  if (Outcome outcome = OpenForMode(PathOf(name), mode, handle, last_fault_);
      outcome != Outcome::kOpened) {
    return outcome;
  }
  return ReadWhole(handle.Get(), max_bytes, bytes, last_fault_);
}

SaveStatus WindowsFiles::TryUpdate(const std::string& name, std::size_t max_bytes,
                                   const Update& update, const std::string& model) {
  (void)model;  // a copy is made as any new file here
  no_locks_ = false;
  last_fault_ = FileFault::kNone;
  // A file that is missing when it is to be written: its update is handed
  // none, and the new file appears only where none stands, so that a copy
  // that made one meanwhile leaves this one kExists.
  auto create = [&]() -> SaveStatus {
    // Another copy's replace has moved the file aside to its backup name
    // and not yet put the new one in its place: a file made now would take
    // the name from under it, and its change would be lost.
    if (ReplaceUnderway(name)) {
      last_fault_ = FileFault::kHeld;
      return SaveStatus::kHeld;
    }
    const std::optional<std::string> made = update(std::nullopt);
    if (!made) return SaveStatus::kSaved;
    return Create(name, *made);
  };
  auto held_or_refused = [](Outcome outcome) {
    return outcome == Outcome::kHeld ? SaveStatus::kHeld : SaveStatus::kCantOpen;
  };
  // Whether the first call gave bytes: later looks go straight to the
  // write, and `update` is called once more, under the lock.
  bool changes = false;
  // A name that keeps moving, looked at this often, is other copies saving
  // one after another: a wait.
  constexpr int kLooks = 16;
  for (int look = 0; look < kLooks; ++look) {
    const std::wstring target = ExistingPathOf(name);
    if (!changes) {
      // The first read opens the file for reading alone, and closes it
      // before `update` runs: a run that changes nothing holds nothing, and
      // meets no hold against writers.
      std::optional<std::string> first(std::in_place);
      {
        Handle reading(INVALID_HANDLE_VALUE);
        const Outcome opened = OpenExisting(target, GENERIC_READ, reading, last_fault_);
        if (opened == Outcome::kMissing) return create();
        if (opened != Outcome::kOpened) return held_or_refused(opened);
        const Outcome read = ReadWhole(reading.Get(), max_bytes, *first, last_fault_);
        if (read != Outcome::kOpened) return held_or_refused(read);
      }
      if (!update(first)) return SaveStatus::kSaved;
      changes = true;
    }
    if (IsReadOnly(target)) {
      last_fault_ = FileFault::kPermission;
      return SaveStatus::kCantOpen;
    }
    Handle file(INVALID_HANDLE_VALUE);
    const Outcome opened = OpenExisting(target, GENERIC_READ | GENERIC_WRITE, file, last_fault_);
    if (opened == Outcome::kMissing) return create();
    if (opened != Outcome::kOpened) return held_or_refused(opened);
    // Let go before the file closes: it is declared after it.
    CopiesLock lock(file.Get());
    switch (lock.Take()) {
      case CopiesLock::Taken::kLocked:
        break;
      case CopiesLock::Taken::kHeld:
        last_fault_ = FileFault::kHeld;
        return SaveStatus::kHeld;
      case CopiesLock::Taken::kNoLocks:
        no_locks_ = true;
        break;
      case CopiesLock::Taken::kFailed:
        last_fault_ = FileFault::kInputOutput;
        return SaveStatus::kCantOpen;
    }
    // A copy that saved while this one took the lock has replaced the file
    // opened: the one under the name now holds its change.
    if (!StillNamed(file.Get(), target)) continue;
    std::optional<std::string> current(std::in_place);
    const Outcome read = ReadWhole(file.Get(), max_bytes, *current, last_fault_);
    if (read != Outcome::kOpened) return held_or_refused(read);
    const std::optional<std::string> changed = update(current);
    if (!changed) return SaveStatus::kSaved;
    return Replace(target, name, *changed, true);
  }
  last_fault_ = FileFault::kHeld;
  return SaveStatus::kHeld;
}

SaveStatus WindowsFiles::Create(const std::string& name, const std::string& bytes) {
  last_fault_ = FileFault::kNone;  // what a look that found the file missing left
  const std::wstring target = ExistingPathOf(name);
  const bool exists = GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES ||
                      GetLastError() != ERROR_FILE_NOT_FOUND;
  if (exists) return SaveStatus::kExists;
  return Replace(target, name, bytes, false);
}

SaveStatus WindowsFiles::Replace(const std::wstring& target, const std::string& name,
                                 const std::string& bytes, bool exists) {
  // "~JUXO1.CFG.1234-5.new": a kill can leave one behind, and the README
  // tells how to know it.
  Temporary temp{directory_ + L"~" + Wide(name) + L"." + std::to_wstring(GetCurrentProcessId()) +
                 L"-" + std::to_wstring(++temporaries) + L".new"};
  if (SaveStatus written = WriteTemporary(temp, bytes, last_fault_);
      written != SaveStatus::kSaved) {
    return written;
  }
  if (!exists) {
    // The exclusive create: the move fails when the name is taken.
    if (MoveFileExW(temp.path.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0) {
      temp.kept = true;
      return SaveStatus::kSaved;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return SaveStatus::kExists;
    last_fault_ = FailedCall(error);
    return error == ERROR_ACCESS_DENIED ? SaveStatus::kCantOpen : SaveStatus::kCantWrite;
  }
  // The old file goes to a backup name first, so that every failure can be
  // told apart and undone.
  const std::wstring backup = temp.path + L".old";
  if (ReplaceFileW(target.c_str(), temp.path.c_str(), backup.c_str(),
                   REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0) {
    temp.kept = true;
    DeleteFileW(backup.c_str());
    return SaveStatus::kSaved;
  }
  const DWORD error = GetLastError();
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
      // Another process has the file open without delete sharing, as a DOS
      // program does: the access error, waited for.
      last_fault_ = FileFault::kHeld;
      return SaveStatus::kHeld;
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
      // The old file stands under the backup name: it goes back.
      MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
      last_fault_ = FileFault::kInputOutput;
      return SaveStatus::kCantWrite;
    default:  // ERROR_UNABLE_TO_MOVE_REPLACEMENT among them: the old file is in place
      last_fault_ = FailedCall(error);
      return SaveStatus::kCantWrite;
  }
}

bool WindowsFiles::EachName(const NameSink& take) {
  WIN32_FIND_DATAW found{};
  const std::wstring pattern = directory_ + L"*";
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  // Closed however the walk ends, std::bad_alloc from `take` among the ways.
  const std::unique_ptr<void, BOOL(WINAPI*)(HANDLE)> closing(search, FindClose);
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") take(Narrow(found.cFileName));
  } while (FindNextFileW(search, &found) != 0);
  return GetLastError() == ERROR_NO_MORE_FILES;
}

Outcome WindowsFiles::ProbeWriters(const std::string& name) {
  no_locks_ = false;  // no lock is taken to tell
  return TryOpen(name, OpenMode::kReadText);
}

Outcome WindowsFiles::ProbeSave(const std::string& name) {
  last_fault_ = FileFault::kNone;
  const std::wstring target = ExistingPathOf(name);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) {
      last_fault_ = FailedCall(error);
      return error == ERROR_SHARING_VIOLATION ? Outcome::kHeld : Outcome::kRefused;
    }
    return NewFileOutcome();
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    last_fault_ = FileFault::kNotRegularFile;
    return Outcome::kRefused;
  }
  // A save refuses the read-only attribute before it opens the file.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    last_fault_ = FileFault::kPermission;
    return Outcome::kRefused;
  }
  // What ReplaceFileW asks of the old file: writing, and its deletion,
  // which another process's handle without delete sharing refuses.
  Handle probe(INVALID_HANDLE_VALUE);
  const Outcome opened = OpenExisting(target, GENERIC_WRITE | DELETE, probe, last_fault_);
  if (opened == Outcome::kMissing) return NewFileOutcome();  // gone meanwhile
  return opened;
}

bool WindowsFiles::ReplaceUnderway(const std::string& name) const {
  // The backup name that Replace gives the old file: see there.
  WIN32_FIND_DATAW found{};
  const std::wstring pattern = directory_ + L"~" + Wide(name) + L".*.new.old";
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

Outcome WindowsFiles::NewFileOutcome() {
  // Only the attributes of the directory are seen: its ACLs only the save
  // meets.
  const DWORD attributes = GetFileAttributesW(directory_.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    last_fault_ = FailedCall();
    return Outcome::kRefused;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    last_fault_ = FileFault::kNotRegularFile;
    return Outcome::kRefused;
  }
  return Outcome::kMissing;
}

bool WindowsFiles::AllowsName(const std::string& name) const {
  if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 32 ||
        std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) {
      return false;
    }
  }
  // The device names stand for the device whatever extension follows, and
  // with blanks before it.
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" ||
      stem == "CONOUT$") {
    return false;
  }
  // Windows counts the superscript digits among the ports' numbers too: of
  // them CP437 has only the two (0xFD).
  const bool numbered = stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT"));
  const char number = numbered ? stem[3] : '\0';
  return !((number >= '0' && number <= '9') || number == '\xFD');
}

std::optional<std::string> WindowsFiles::LeftoverOf(const std::string& name) const {
  const std::string_view suffix = ".new";
  if (name.size() < 1 + suffix.size() || name[0] != '~' || !name.ends_with(suffix)) {
    return std::nullopt;
  }
  // Back over the count, the hyphen and the process number.
  std::size_t end = name.size() - suffix.size();
  auto digits_before = [&name](std::size_t at) {
    std::size_t start = at;
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
    return start;
  };
  const std::size_t count = digits_before(end);
  if (count == end || count == 0 || name[count - 1] != '-') return std::nullopt;
  const std::size_t process = digits_before(count - 1);
  if (process == count - 1 || process < 3 || name[process - 1] != '.') return std::nullopt;
  return name.substr(1, process - 2);
}

}  // namespace juxo
