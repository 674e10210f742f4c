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

#include "console/cp437.h"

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

// Opens an existing file, sharing it with every other use, without
// following a reparse point. A directory, a reparse point or a file with
// several links is refused.
Outcome OpenExisting(const std::wstring& path, DWORD access, Handle& handle,
                     DWORD* open_error = nullptr) {
  handle.Reset(CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle.Valid()) {
    const DWORD error = GetLastError();
    if (open_error != nullptr) *open_error = error;
    return OutcomeOf(error);
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(handle.Get(), &information) == 0) return Outcome::kRefused;
  const DWORD refused = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  if ((information.dwFileAttributes & refused) != 0 || information.nNumberOfLinks > 1) {
    return Outcome::kRefused;
  }
  return Outcome::kOpened;
}

// "a+t" waits as writers do, but reads a file that may not be written.
Outcome OpenForMode(const std::wstring& path, OpenMode mode, Handle& handle) {
  if (!IsWriteMode(mode)) return OpenExisting(path, GENERIC_READ, handle);
  const DWORD access = mode == OpenMode::kWriteText ? GENERIC_WRITE : GENERIC_READ | GENERIC_WRITE;
  DWORD error = ERROR_SUCCESS;
  Outcome outcome = OpenExisting(path, access, handle, &error);
  if (outcome == Outcome::kRefused && mode == OpenMode::kReadAppendText &&
      error == ERROR_ACCESS_DENIED) {
    outcome = OpenExisting(path, GENERIC_READ, handle);
  }
  return outcome;
}

bool WriteAll(HANDLE handle, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
    DWORD written = 0;
    if (WriteFile(handle, bytes.data() + done, chunk, &written, nullptr) == 0 || written == 0) {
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
SaveStatus WriteTemporary(Temporary& temp, const std::string& bytes) {
  // Shared with nobody but a delete: every handle of the program lets one
  // through, so that a copy's replacement never fails on another's handle.
  Handle handle(CreateFileW(temp.path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.Valid()) {
    const DWORD error = GetLastError();
    temp.path.clear();  // not ours to remove
    return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT ? SaveStatus::kCantOpen
                                                                        : SaveStatus::kCantWrite;
  }
  // A failed flush is a failed save: the data may not be on the disk.
  if (!WriteAll(handle.Get(), bytes) || FlushFileBuffers(handle.Get()) == 0 || !handle.Close()) {
    return SaveStatus::kCantWrite;
  }
  return SaveStatus::kSaved;
}

// Reads the whole file from its start, as a load reads it: kHeld where
// another node has locked a range of it.
Outcome ReadWhole(HANDLE handle, std::size_t max_bytes, std::string& bytes) {
  LARGE_INTEGER size{};
  if (GetFileSizeEx(handle, &size) == 0 || static_cast<std::uint64_t>(size.QuadPart) > max_bytes) {
    return Outcome::kRefused;
  }
  bytes.clear();
  char buffer[4096];
  for (;;) {
    DWORD count = 0;
    // A range another node has locked: the whole load is tried again.
    if (ReadFile(handle, buffer, sizeof buffer, &count, nullptr) == 0) {
      return GetLastError() == ERROR_LOCK_VIOLATION ? Outcome::kHeld : Outcome::kRefused;
    }
    if (count == 0) return Outcome::kOpened;
    bytes.append(buffer, count);
    // Stops one byte past the largest file, whatever its size said.
    if (bytes.size() > max_bytes) return Outcome::kRefused;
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
  return OpenForMode(PathOf(name), mode, handle);
}

Outcome WindowsFiles::TryRead(const std::string& name, OpenMode mode, std::size_t max_bytes,
                              std::string& bytes) {
  Handle handle(INVALID_HANDLE_VALUE);
  if (Outcome outcome = OpenForMode(PathOf(name), mode, handle); outcome != Outcome::kOpened) {
    return outcome;
  }
  return ReadWhole(handle.Get(), max_bytes, bytes);
}

SaveStatus WindowsFiles::TryUpdate(const std::string& name, std::size_t max_bytes,
                                   const Update& update, const std::string& model) {
  (void)model;  // a copy is made as any new file here
  no_locks_ = false;
  // A name that keeps moving, looked at this often, is other copies saving
  // one after another: a wait.
  constexpr int kLooks = 16;
  for (int look = 0; look < kLooks; ++look) {
    const std::wstring target = ExistingPathOf(name);
    Handle file(INVALID_HANDLE_VALUE);
    switch (OpenExisting(target, GENERIC_READ | GENERIC_WRITE, file)) {
      case Outcome::kOpened:
        break;
      case Outcome::kHeld:
        return SaveStatus::kHeld;
      case Outcome::kRefused:
        return SaveStatus::kCantOpen;
      case Outcome::kMissing: {
        // Nothing to lock: the new file appears only where none stands, and
        // a copy that made one meanwhile leaves this one kExists.
        const std::optional<std::string> made = update(std::nullopt);
        if (!made) return SaveStatus::kSaved;
        return TrySave(name, *made, SaveMode::kCreate);
      }
    }
    // Let go before the file closes: it is declared after it.
    CopiesLock lock(file.Get());
    switch (lock.Take()) {
      case CopiesLock::Taken::kLocked:
        break;
      case CopiesLock::Taken::kHeld:
        return SaveStatus::kHeld;
      case CopiesLock::Taken::kNoLocks:
        no_locks_ = true;
        break;
      case CopiesLock::Taken::kFailed:
        return SaveStatus::kCantOpen;
    }
    // A copy that saved while this one took the lock has replaced the file
    // opened: the one under the name now holds its change.
    if (!StillNamed(file.Get(), target)) continue;
    std::optional<std::string> current(std::in_place);
    switch (ReadWhole(file.Get(), max_bytes, *current)) {
      case Outcome::kOpened:
        break;
      case Outcome::kHeld:
        return SaveStatus::kHeld;
      default:
        return SaveStatus::kCantOpen;
    }
    const std::optional<std::string> changed = update(current);
    if (!changed) return SaveStatus::kSaved;
    return Replace(target, name, *changed, true);
  }
  return SaveStatus::kHeld;
}

SaveStatus WindowsFiles::TrySave(const std::string& name, const std::string& bytes, SaveMode mode) {
  const std::wstring target = ExistingPathOf(name);
  bool exists = GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES ||
                GetLastError() != ERROR_FILE_NOT_FOUND;
  if (mode == SaveMode::kCreate && exists) return SaveStatus::kExists;
  if (exists) {
    // Opened for writing only to learn that it may be written and that no
    // other node holds it.
    Handle probe(INVALID_HANDLE_VALUE);
    switch (OpenExisting(target, GENERIC_WRITE, probe)) {
      case Outcome::kOpened:
        break;
      case Outcome::kHeld:
        return SaveStatus::kHeld;
      case Outcome::kMissing:
        exists = false;  // gone meanwhile: created below, never replacing one
        break;
      case Outcome::kRefused:
        return SaveStatus::kCantOpen;
    }
  }
  return Replace(target, name, bytes, exists);
}

SaveStatus WindowsFiles::Replace(const std::wstring& target, const std::string& name,
                                 const std::string& bytes, bool exists) {
  // "~JUXO1.CFG.1234-5.new": a kill can leave one behind, and the README
  // tells how to know it.
  Temporary temp{directory_ + L"~" + Wide(name) + L"." + std::to_wstring(GetCurrentProcessId()) +
                 L"-" + std::to_wstring(++temporaries) + L".new"};
  if (SaveStatus written = WriteTemporary(temp, bytes); written != SaveStatus::kSaved) {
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
  switch (GetLastError()) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
      // Another process has the file open without delete sharing, as a DOS
      // program does: the access error, waited for.
      return SaveStatus::kHeld;
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
      // The old file stands under the backup name: it goes back.
      MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
      return SaveStatus::kCantWrite;
    default:  // ERROR_UNABLE_TO_MOVE_REPLACEMENT among them: the old file is in place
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
