#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

// A failure of a file operation as a number of the program's error table
// (53 file not found, 61 disk full, 76 path not found, ...); 0 for none.
using FileError = int;

inline constexpr FileError kNoError = 0;
inline constexpr FileError kErrOutOfMemory = 7;
inline constexpr FileError kErrDeviceTimeout = 24;
inline constexpr FileError kErrFileNotOpen = 52;
inline constexpr FileError kErrFileNotFound = 53;
inline constexpr FileError kErrDeviceIo = 57;
inline constexpr FileError kErrFileExists = 58;
inline constexpr FileError kErrDiskFull = 61;
inline constexpr FileError kErrReadPastEnd = 62;
inline constexpr FileError kErrBadFileName = 64;
inline constexpr FileError kErrTooManyFiles = 67;
inline constexpr FileError kErrPermission = 70;
inline constexpr FileError kErrAccess = 75;
inline constexpr FileError kErrPathNotFound = 76;

// Maps an errno value onto the error table.
FileError file_error_from_errno(int errno_value);

// A file read front to back.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to size bytes into out; got is what was read (less than size only at
  // the end of the file). Returns an error when the read itself failed.
  virtual FileError read(char* out, size_t size, size_t& got) = 0;
  // True when no byte is left.
  virtual bool at_end() = 0;
  // The open descriptor, for a reader that must have one of its own (a ZIP library,
  // a child process) and reads through it past this file's buffer; -1 when there
  // is none.
  virtual int descriptor() { return -1; }
  // The file's size in bytes, or -1 when it is not known.
  virtual int64_t size() { return -1; }
};

// A file written front to back.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual FileError write(std::string_view bytes) = 0;
  // Writes bytes again over what was written from offset on (a header made before
  // its sizes were known); the next write() still goes to the end.
  virtual FileError write_at(int64_t offset, std::string_view bytes);
  // Puts what is buffered into the file, so a reader of it sees every byte written.
  virtual FileError flush() { return kNoError; }
  // The open descriptor, for reading back what was flushed while the file is still
  // written; -1 when there is none.
  virtual int descriptor() { return -1; }
  // Flushes and closes. For a replacement file this is the moment the new content
  // takes the old file's place; a replacement destroyed without close() leaves the
  // old file as it was.
  virtual FileError close() = 0;
};

// How a file written beside its place takes that place when it is closed.
struct Placement {
  // What is in the file's place, in any case, is set aside (set_aside.h) and nothing
  // is replaced; otherwise a file or link there is replaced as itself.
  bool setting_aside = false;
  // Synced to disk, and its directory after it, before close() returns: for a file
  // that outlives the run. A scratch file read back at once need not wait for it.
  bool durable = false;
  // Filled in: the absolute host path of the file's place, at the open; at close(),
  // written once the content is whole in the temporary file (a failure after it is
  // the placing's) and the host paths set aside.
  std::string placed;
  bool written = false;
  std::vector<std::string> set_aside;
  // When another user's file in the way could not be set aside: its host path and
  // owner.
  std::string refused;
};

// Held while a run owns its directory.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

// The conversion's work file, made once for a whole run and locked against every
// other run that shares the work path. Its content is one message at a time:
// restart() empties it, writes append to it through a bounded buffer, reads give
// back what was written.
class WorkFile {
 public:
  virtual ~WorkFile() = default;
  // The next write begins the content at its first byte. Costs no system call: the
  // length is kept here, so bytes of a longer message before are never read.
  virtual void restart() = 0;
  virtual FileError write(std::string_view bytes) = 0;
  // Makes what was written ready to read back, putting into the file what it must
  // hold: a message kept in memory whole reaches it only where the file grows.
  virtual FileError flush() = 0;
  // Reads up to size bytes of the content from offset; got is less than size only
  // at the content's end.
  virtual FileError read(int64_t offset, char* out, size_t size, size_t& got) = 0;
  // Bytes of content written since restart().
  virtual int64_t size() const = 0;
  // Removes the file, the lock still held, when its path still names it;
  // kErrFileNotFound when the name has gone or names another file now.
  virtual FileError remove() = 0;
};

// The DOS-style file system the program sees. Paths are DOS-style ("\" or "/"
// separate directories, "X:" drives, names matched without regard to case) and
// are mapped onto the host by the implementation.
class Files {
 public:
  virtual ~Files() = default;
  // Opens a regular file for reading (through a link too); a directory, device,
  // pipe or socket is refused with 75.
  virtual FileError open_input(const std::string& path, std::unique_ptr<InputFile>& out) = 0;
  // Makes the file afresh and exclusively, named as the program spells it; a file
  // or link in its place, in any case, is removed as itself first. Never written
  // through a link: another kind of entry in the way is refused with 75.
  virtual FileError create_output(const std::string& path, std::unique_ptr<OutputFile>& out) = 0;
  // Appends to the file as the program spells it when it is a plain file of the
  // running user; otherwise it is made as create_output makes it.
  virtual FileError append_output(const std::string& path, std::unique_ptr<OutputFile>& out) = 0;
  // Writes a new version beside the file and puts it in place on close(); a link
  // in its place is replaced as itself.
  virtual FileError replace_output(const std::string& path, std::unique_ptr<OutputFile>& out) = 0;
  // Writes a new file under a temporary name beside path and puts it in place on
  // close() as placement says: named as the file there is spelled when it is
  // replaced, as the program spells it when what is there is set aside. Destroyed
  // without close(), or when close() fails, it leaves nothing behind. placement
  // must outlive out.
  virtual FileError place_output(const std::string& path, Placement& placement,
                                 std::unique_ptr<OutputFile>& out) = 0;
  // Removes the file or link and every other spelling of its name, each as itself;
  // anything else there is refused with 75 and nothing is removed.
  virtual FileError remove(const std::string& path) = 0;
  // Removes the temporary files that ended runs of the program left in the directory
  // dos_dir ("" = the current one): those no live writer holds locked. What cannot
  // be removed is skipped.
  virtual FileError remove_stale_temporaries(const std::string& dos_dir) = 0;
  // An exclusive lock held on the lock file at path, which is made when missing
  // (mode 0600, never through a link) and never replaced or removed:
  // kErrFileExists when another process holds it, kErrAccess when the entry there is
  // not a regular file of this user's own.
  virtual FileError lock(const std::string& path, std::unique_ptr<FileLock>& out) = 0;
  // Opens the work file, made when missing (private to the user), and locks it:
  // kErrFileExists when another process holds the lock, kErrAccess when the entry
  // there is not a plain file of this user's own with one name.
  virtual FileError open_work_file(const std::string& path, std::unique_ptr<WorkFile>& out) = 0;
  // The host path a DOS-style path maps to (existing entries found without regard
  // to case; a new last name spelled as the program's file tables spell it).
  virtual FileError host_path(const std::string& path, std::string& out) = 0;
  // Renames the file at path (in any case) aside within its directory instead of
  // deleting it, and appends the new host paths to set_aside; see set_aside.h.
  // Nothing there is no error.
  virtual FileError set_aside(const std::string& path, std::vector<std::string>& set_aside) = 0;
  // The absolute host path that path stands for, for reports: the existing entry
  // when there is one, else the name as it would be made.
  virtual std::string shown_path(const std::string& path) = 0;
};

// The error that opening the file for reading gives, or kNoError; the file is
// closed again at once. Tells whether a file is there and can be read.
inline FileError open_error(Files& files, const std::string& path) {
  std::unique_ptr<InputFile> file;
  return files.open_input(path, file);
}

// True when a name built from a door id or node id stays in its directory and
// cannot read as an option or a pattern: no "\\", "/", ":", "..", blank, "*", "?",
// "[" or control character, no leading "-", and at most 200 bytes, so that every
// file name made from it fits. An unsafe id fails with 64.
bool is_safe_file_id(std::string_view id);

// How the program spells the files it creates, whatever case a command text uses.
std::string canonical_file_name(std::string_view name);

}  // namespace tl
