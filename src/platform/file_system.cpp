#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/locale_text.h"
#include "platform/name_qstring.h"
#include "platform/name_text.h"
#include "platform/path_resolution.h"

namespace orvane::fs {

namespace {

// The kernel's listing is read in blocks of this size (as the C library's readdir does).
constexpr std::size_t kListingBlockBytes = 32 * 1024;

// Reads the entries of the folder open as `fd` into `entries`, straight from the kernel's
// listing. An error in the middle of the enumeration ends it with what was read so far.
void ReadOpenFolder(int fd, std::vector<DirEntry>& entries) {
  const std::unique_ptr<char[]> block(new char[kListingBlockBytes]);
  while (true) {
    const ssize_t got = getdents64(fd, block.get(), kListingBlockBytes);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(block.get() + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      bool isFolder = entry->d_type == DT_DIR;
      if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
        struct stat info;
        isFolder = fstatat(fd, name, &info, 0) == 0 && S_ISDIR(info.st_mode);
      }
      entries.push_back({std::string(name), isFolder});
    }
  }
}

// Reads the entries of `folder` into `entries`; returns 0, or the errno of opening it.
// An error in the middle of the enumeration ends it with what was read so far.
int ReadFolder(const std::string& folder, std::vector<DirEntry>& entries) {
  int fd;
  do {
    fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  ReadOpenFolder(fd, entries);
  close(fd);
  return 0;
}

// The name of the entry of `folder` that `name` denotes: `name` itself when it exists, else the
// smallest (by bytes) entry equal to it ignoring case; "" when there is none (no entry's name is
// empty). With
// `needFolder`, only folders (or links to folders) count.
std::string EntryIgnoringCase(const std::string& folder, const std::string& name, bool needFolder) {
  struct stat info;
  const std::string exact = Join(folder, name);
  const int rc = needFolder ? stat(exact.c_str(), &info) : lstat(exact.c_str(), &info);
  if (rc == 0 && (!needFolder || S_ISDIR(info.st_mode))) return name;
  if (rc != 0) {
    const int err = errno;
    // ENOENT: try other cases; ELOOP: a link loop is no folder; anything else is a real failure.
    if (err != ENOENT && err != ELOOP) ThrowErrno(err);
  }

  std::vector<DirEntry> entries;
  const int err = ReadFolder(folder, entries);
  if (err == EACCES || err == EPERM) ThrowErrno(err);
  std::string best;
  bool found = false;
  for (const DirEntry& entry : entries) {
    if (needFolder && !entry.isFolder) continue;
    if (!SameNameIgnoringCase(entry.name, name)) continue;
    if (!found || entry.name < best) best = entry.name;
    found = true;
  }
  return best;
}

// Names are listed as the game's own file system lists a folder: by their upper-case form,
// compared one UTF-16 code unit at a time. Each code unit is upper-cased on its own by the
// simple mapping (a character never becomes two, "ß" stays "ß"; the halves of a character
// beyond U+FFFF stay as they are). A byte that is not UTF-8 sorts after every code unit, such
// bytes among themselves by value, so a name with a stray byte stays beside its neighbours.
constexpr char32_t kStrayByteKeys = 0x10000;

std::u32string FolderOrderKey(const std::string& name) {
  std::u32string key;
  key.reserve(name.size());
  const auto addUnit = [&key](char16_t unit) {
    const char32_t upper = QChar::isSurrogate(unit) ? unit : QChar::toUpper(char32_t{unit});
    key.push_back(upper <= 0xFFFF ? upper : unit);
  };
  for (std::size_t at = 0; at < name.size();) {
    const auto byte = static_cast<unsigned char>(name[at]);
    if (byte < 0x80) {  // most names are ASCII
      key.push_back(byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte);
      ++at;
      continue;
    }
    const name_text::Character character = name_text::CharacterStartingAt(name, at);
    if (character.stray) {
      key.push_back(kStrayByteKeys + static_cast<unsigned char>(name[at]));
    } else if (QChar::requiresSurrogates(character.codePoint)) {
      addUnit(QChar::highSurrogate(character.codePoint));
      addUnit(QChar::lowSurrogate(character.codePoint));
    } else {
      addUnit(static_cast<char16_t>(character.codePoint));
    }
    at += character.length;
  }
  return key;
}

}  // namespace

std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool FolderExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<DirEntry> ListFolderUnordered(const std::string& folder) {
  std::vector<DirEntry> entries;
  ReadFolder(folder, entries);
  return entries;
}

std::vector<DirEntry> ListOpenFolderUnordered(int folderFd) {
  std::vector<DirEntry> entries;
  ReadOpenFolder(folderFd, entries);
  return entries;
}

std::vector<DirEntry> ListFolder(const std::string& folder) {
  std::vector<DirEntry> entries = ListFolderUnordered(folder);
  // Each key is made once: a group folder may hold thousands of tracks.
  std::vector<std::pair<std::u32string, DirEntry>> keyed;
  keyed.reserve(entries.size());
  for (DirEntry& entry : entries) keyed.emplace_back(FolderOrderKey(entry.name), std::move(entry));
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second.name < b.second.name;
  });
  entries.clear();
  for (auto& [key, entry] : keyed) entries.push_back(std::move(entry));
  return entries;
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a == b) return true;
  bool textA = false, textB = false;
  const QString decodedA = name_text::NameAsQString(a, &textA);
  const QString decodedB = name_text::NameAsQString(b, &textB);
  if (textA && textB) return decodedA.toCaseFolded() == decodedB.toCaseFolded();
  return locale_text::SameIgnoringAsciiCase(a, b);
}

std::string FoldedName(const std::string& name) {
  // An ASCII name is text whose case folding is plain A-Z to a-z: the same key, without the
  // round trip through UTF-16 (track names nearly always are ASCII).
  if (std::all_of(name.begin(), name.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string folded(name.size() + 1, 'T');
    std::transform(name.begin(), name.end(), folded.begin() + 1, [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return folded;
  }
  bool text = false;
  const QString decoded = name_text::NameAsQString(name, &text);
  if (text) return 'T' + decoded.toCaseFolded().toStdString();
  std::string folded = name;
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return 'B' + folded;
}

std::string ResolveIgnoringCase(const std::string& base, const std::string& relative) {
  return resolution::Resolve(base, relative, false);
}

std::string ResolveFolderIgnoringCase(const std::string& base, const std::string& relative) {
  return resolution::Resolve(base, relative, true);
}

ReadOnlyFile::ReadOnlyFile(const std::string& path) {
  // O_NONBLOCK so that opening a FIFO or a device cannot wait; regular files ignore it.
  do {
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) {
    const int err = errno;
    // A socket (ENXIO) or a device without a driver (ENODEV) is no file to read: "Not a regular
    // file", as for a FIFO, rather than a bare system number.
    struct stat info;
    if ((err == ENXIO || err == ENODEV || err == EOPNOTSUPP) && stat(path.c_str(), &info) == 0 &&
        !S_ISREG(info.st_mode))
      throw FileError(file_code::kNotAFile);
    ThrowErrno(err);
  }
  struct stat info;
  if (fstat(fd_, &info) != 0) {
    const int err = errno;
    close(fd_);
    ThrowErrno(err);
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd_);
    // A folder is refused as the system refuses opening one as a file; anything else is named.
    throw FileError(S_ISDIR(info.st_mode) ? file_code::kAccessDenied : file_code::kNotAFile);
  }
  size_ = static_cast<std::uint64_t>(info.st_size);
  const int flags = fcntl(fd_, F_GETFL);
  if (flags >= 0) fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
}

ReadOnlyFile::~ReadOnlyFile() {
  close(fd_);
}

void ReadExactlyAt(int fd, void* into, std::uint64_t count, std::uint64_t offset) {
  // Reads in chunks a single pread() call can always take.
  constexpr std::uint64_t kChunk = 1u << 30;
  auto* at = static_cast<char*>(into);
  while (count > 0) {
    const ssize_t got = pread(fd, at, static_cast<std::size_t>(std::min(count, kChunk)),
                              static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno);
    }
    if (got == 0) throw FileError(file_code::kReadBeyondEnd);
    at += got;
    count -= static_cast<std::uint64_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
}

void ReadOnlyFile::ReadExactly(void* into, std::uint64_t count) {
  ReadExactlyAt(fd_, into, count, read_);
  read_ += count;
}

std::string CurrentFolder() {
  std::string buffer(PATH_MAX, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) ThrowErrno(errno);
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(buffer.find('\0'));
  return buffer;
}

namespace resolution {

bool IsPlainPart(const std::string& part) {
  return !part.empty() && part != "." && part != ".." && part.find('\0') == std::string::npos;
}

std::optional<std::string> FindEntry(const std::string& folder, const std::string& name,
                                     bool needFolder) {
  std::string entry = EntryIgnoringCase(folder, name, needFolder);
  if (entry.empty()) return std::nullopt;
  return entry;
}

}  // namespace resolution

}  // namespace orvane::fs
