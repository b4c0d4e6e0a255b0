// Fuzzes the name-to-location rule and its safety checks with arbitrary track names (as a
// play-list file can hold them) against a small game folder made at start: every name either
// fails with FileError or yields an existing path inside the Music folder, never one outside it,
// even through links, "..", absolute names or bytes that are not valid text. Every name also
// splits into characters as the window decodes it.

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringDecoder>

#include "fuzz_check.h"
#include "library/game_folder.h"
#include "library/track_names.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "platform/name_qstring.h"
#include "platform/name_text.h"
#include "platform/real_path.h"

namespace {

namespace stdfs = std::filesystem;

struct Fixture {
  std::string top;        // removed at exit
  std::string game;       // the game folder
  std::string realMusic;  // its Music folder, every link followed, with a trailing '/'
};

Fixture* fixture = nullptr;

void RemoveFixture() {
  std::error_code ignored;
  if (fixture != nullptr) stdfs::remove_all(fixture->top, ignored);
}

void Write(const stdfs::path& path, const std::string& contents) {
  stdfs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << contents;
}

// A library with the cases the rule must get right: case-insensitive folders and files, a group
// whose tracks live elsewhere, folders and a FIFO named like tracks, and links that stay inside
// the library next to links that lead out of it.
Fixture* MakeFixture() {
  std::string pattern = (stdfs::temp_directory_path() / "orvane-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  auto* made = new Fixture{pattern, pattern + "/game", ""};
  const stdfs::path top = made->top;
  const stdfs::path music = top / "game" / "Music";
  Write(music / "abc" / "abc_01.raw", std::string(8, 'a'));
  Write(music / "abc" / "ABC_02.raw", std::string(12, 'b'));
  Write(music / "abc" / "abc_01to02.raw", std::string(4, 'c'));
  Write(music / "ABC" / "abc_03.raw", "d");
  Write(music / "ab_" / "ab__01.raw", std::string(16, 'e'));
  Write(music / "x" / "x.raw", "f");
  Write(music / "Xyz" / "XYZ_01.RAW", "g");
  Write(music / "..." / "....raw", "h");
  Write(music / "\xC3\xA9t\xC3\xA9" / "\xC3\xA9t\xC3\xA9_01.raw", "i");
  Write(music / "\xFF\xFEz" / "\xFF\xFEz_01.raw", "j");
  stdfs::create_directories(music / "abc" / "abc_fo.raw");
  mkfifo((music / "abc" / "abc_ff.raw").c_str(), 0644);
  Write(top / "outside" / "lnk_01.raw", "outside");
  Write(top / "game" / "sec_01.raw", "outside");
  stdfs::create_directory_symlink(top / "outside", music / "lnk");
  stdfs::create_directory_symlink("/", music / "roo");
  stdfs::create_directory_symlink("abc", music / "abd");
  stdfs::create_symlink("../../../outside/lnk_01.raw", music / "abc" / "abc_up.raw");
  stdfs::create_symlink("../ab_/ab__01.raw", music / "abc" / "abc_in.raw");
  stdfs::create_symlink(top / "game" / "sec_01.raw", music / "abc" / "abc_ab.raw");
  stdfs::create_symlink("abc_lp.raw", music / "abc" / "abc_lp.raw");
  // A sibling folder whose name begins with the library's: as far outside as any other.
  Write(top / "game" / "Music.old" / "old_01.raw", "outside");
  stdfs::create_directory_symlink("../Music.old", music / "old");
  stdfs::create_symlink("../../Music.old/old_01.raw", music / "abc" / "abc_ol.raw");
  made->realMusic = stdfs::canonical(music).string() + "/";
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Names are UTF-8 whatever the locale: fuzz under the C locale, where the C library would
  // take every byte for a character.
  std::setlocale(LC_ALL, "C");
  fixture = MakeFixture();
  std::atexit(RemoveFixture);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const orvane::TrackName name(reinterpret_cast<const char*>(data), size);

  const std::string location = orvane::TrackFileName(name);
  FUZZ_CHECK(location.rfind("music/", 0) == 0);
  FUZZ_CHECK(
      location.size() >= name.size() + 4 &&
      location.compare(location.size() - name.size() - 4, std::string::npos, name + ".raw") == 0);

  // Names split into characters whole, as the window shows them; where every byte is text, the
  // split decodes as Qt's own UTF-8 decoder reads it.
  // A leading U+FEFF is a character of the name, not a byte order mark.
  bool allText = false;
  const QString shown = orvane::name_text::NameAsQString(name, &allText);
  FUZZ_CHECK(static_cast<std::size_t>(shown.toUcs4().size()) ==
             orvane::name_text::CharacterCount(name));
  if (allText) {
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    FUZZ_CHECK(shown == QString(utf8(QByteArrayView(name.data(), static_cast<qsizetype>(size)))));
  }

  if (orvane::IsRegularTrack("abc", name)) {
    FUZZ_CHECK(orvane::name_text::CharacterCount(name) == 6);
    FUZZ_CHECK(orvane::name_text::CharacterAt(name, 3) == "_");
  }

  const orvane::GameFolder game(fixture->game);
  std::string path;
  try {
    path = game.TrackPath(name);
  } catch (const orvane::FileError&) {
    return 0;  // refused or not there: both fine
  }
  FUZZ_CHECK(path.compare(0, fixture->realMusic.size(), fixture->realMusic) == 0);
  FUZZ_CHECK(orvane::fs::TryRealPath(path) == path);

  struct stat info {};
  FUZZ_CHECK(stat(path.c_str(), &info) == 0);
  try {
    const std::uint64_t bytes = game.TrackSize(name);
    FUZZ_CHECK(S_ISREG(info.st_mode));
    FUZZ_CHECK(bytes == static_cast<std::uint64_t>(info.st_size));
  } catch (const orvane::FileError&) {
    FUZZ_CHECK(!S_ISREG(info.st_mode));  // a regular file inside the library must open
  }
  return 0;
}
