// A SystemCalls that hands every call to another one, for test doubles that
// change a few calls and must pass the rest on whole: a double derives from
// it and overrides only what it changes. Every call of the seam is pure
// virtual in SystemCalls, so a call added there fails to build here until it
// is forwarded too, and no double ever falls back to a stand-in of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/system_calls.h"

namespace juxo::test {

class ForwardingSystemCalls : public SystemCalls {
 public:
  // Forwards to `target`, which the caller keeps.
  explicit ForwardingSystemCalls(SystemCalls& target) : target_(target) {}

  SystemCalls& Target() const { return target_; }

  int Open(int at, const std::string& name, int flags, mode_t mode) override {
    return target_.Open(at, name, flags, mode);
  }
  int CreateTemporary(int at, const std::string& prefix, mode_t mode, std::string& name) override {
    return target_.CreateTemporary(at, prefix, mode, name);
  }
  int LinkTemporary(int descriptor, int at, const std::string& prefix, std::string& name) override {
    return target_.LinkTemporary(descriptor, at, prefix, name);
  }
  int LinkNew(int descriptor, int at, const std::string& name) override {
    return target_.LinkNew(descriptor, at, name);
  }
  ssize_t Read(int descriptor, void* buffer, std::size_t size) override {
    return target_.Read(descriptor, buffer, size);
  }
  ssize_t Write(int descriptor, const void* buffer, std::size_t size) override {
    return target_.Write(descriptor, buffer, size);
  }
  ssize_t WriteAt(int descriptor, const void* buffer, std::size_t size, off_t offset) override {
    return target_.WriteAt(descriptor, buffer, size, offset);
  }
  int Reserve(int descriptor, off_t length) override { return target_.Reserve(descriptor, length); }
  int Fsync(int descriptor) override { return target_.Fsync(descriptor); }
  int Close(int descriptor) override { return target_.Close(descriptor); }
  int Fstat(int descriptor, struct stat& status) override {
    return target_.Fstat(descriptor, status);
  }
  int FileSystemType(int descriptor, std::int64_t& type) override {
    return target_.FileSystemType(descriptor, type);
  }
  int Reopen(int descriptor, int flags) override { return target_.Reopen(descriptor, flags); }
  int Lstat(int at, const std::string& name, struct stat& status) override {
    return target_.Lstat(at, name, status);
  }
  int Access(int at, const std::string& name, int mode, int flags) override {
    return target_.Access(at, name, mode, flags);
  }
  int Fchmod(int descriptor, mode_t mode) override { return target_.Fchmod(descriptor, mode); }
  int Fchown(int descriptor, uid_t owner, gid_t group) override {
    return target_.Fchown(descriptor, owner, group);
  }
  int Ftruncate(int descriptor, off_t length) override {
    return target_.Ftruncate(descriptor, length);
  }
  int Rename(int at, const std::string& from, const std::string& to) override {
    return target_.Rename(at, from, to);
  }
  int RenameNoReplace(int at, const std::string& from, const std::string& to) override {
    return target_.RenameNoReplace(at, from, to);
  }
  int Unlink(int at, const std::string& name) override { return target_.Unlink(at, name); }
  int Readlink(int descriptor, std::string& target) override {
    return target_.Readlink(descriptor, target);
  }
  int ListDirectory(int at, std::vector<std::string>& names) override {
    return target_.ListDirectory(at, names);
  }
  // The target's own listing, whatever it shows of each entry's type.
  int EachEntry(int at, const EntrySink& take) override { return target_.EachEntry(at, take); }
  int GetLock(int descriptor, struct flock& lock) override {
    return target_.GetLock(descriptor, lock);
  }
  int SetLock(int descriptor, const struct flock& lock) override {
    return target_.SetLock(descriptor, lock);
  }
  std::uint64_t FileSizeLimit() override { return target_.FileSizeLimit(); }
  uid_t EffectiveUser() override { return target_.EffectiveUser(); }

 private:
  SystemCalls& target_;
};

}  // namespace juxo::test
