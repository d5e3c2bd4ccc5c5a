// scripts/install-desktop.sh into a temporary XDG data folder: a desktop
// entry that desktop-file-validate accepts and whose command starts the
// game (from folders whose names need quoting), the generator's icons at
// their sizes, and the MIME type that makes .lrdemo files open with it.
#include <gtest/gtest.h>

#include <string>

#include "test_util.h"

namespace {

int png_side(const std::string& bytes, int at) {
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return -1;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
  return p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

std::string build_dir() {
  std::string bin = LOAMRUN_BIN;
  return bin.substr(0, bin.rfind('/'));
}

CommandRun install(const std::string& data, const std::string& build, const std::string& game) {
  return run_command("XDG_DATA_HOME=" + shell_quote(data) + " bash " + shell_quote(LR_SOURCE_DIR "/scripts/install-desktop.sh") +
                     " " + shell_quote(build) + " " + shell_quote(game) + " 2>&1");
}

TEST(DesktopInstall, PutsAValidEntryTheIconsAndTheDemoTypeInTheUsersFolders) {
  ASSERT_EQ(system("command -v desktop-file-validate > /dev/null"), 0) << "bash scripts/deps.sh installs it";
  TempDir dir;
  std::string game = dir / "game data $HOME \"x\"";  // blanks, a dollar and quotes in the name
  ASSERT_TRUE(generated_game(LR_GAMEDATA_BIN, game));
  std::string data = dir / "xdg";
  for (int run = 0; run < 2; ++run) {  // a second run replaces what the first put there
    CommandRun r = install(data, build_dir(), game);
    ASSERT_EQ(r.status, 0) << r.out;
  }
  std::string entry = data + "/applications/loamrun.desktop";
  CommandRun valid = run_command("desktop-file-validate " + shell_quote(entry) + " 2>&1");
  EXPECT_EQ(valid.status, 0) << valid.out;
  EXPECT_EQ(valid.out, "");

  // The entry's command, its field code given a demo's place, starts the game
  // on that game data (the shell reads the quoting of a plain Exec line alike).
  std::string text = read_file(entry);
  size_t at = text.find("\nExec=");
  ASSERT_NE(at, std::string::npos) << text;
  std::string exec = text.substr(at + 6, text.find('\n', at + 1) - at - 6);
  std::string unescaped;  // the key's own escapes: "\\" is one backslash
  for (size_t i = 0; i < exec.size(); ++i) unescaped += exec[i] == '\\' && i + 1 < exec.size() ? exec[++i] : exec[i];
  size_t field = unescaped.find(" %f");
  ASSERT_NE(field, std::string::npos) << exec;
  unescaped.replace(field, 3, " --version; printf '%s' \"$LR_HOME\" > " + shell_quote(dir / "home"));
  unescaped.replace(unescaped.find("env "), 4, "export ");
  unescaped.replace(unescaped.find(" \"", 7), 1, "; ");  // export LR_HOME=...; "loamrun" --version
  CommandRun started = run_command("sh -c " + shell_quote(unescaped));
  EXPECT_EQ(started.out.rfind("Loamrun version ", 0), 0u) << unescaped << "\n" << started.out;
  EXPECT_EQ(read_file(dir / "home"), game) << unescaped;

  // The icons at their sizes, the same picture the generator made.
  for (int size : {64, 256}) {
    std::string icon = read_file(data + "/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                                 "/apps/loamrun.png");
    EXPECT_EQ(png_side(icon, 16), size);
    EXPECT_EQ(png_side(icon, 20), size);
    EXPECT_EQ(icon, read_file(game + "/icons/loamrun-" + std::to_string(size) + ".png"));
  }
  // Demo files are of the game's MIME type, which the entry opens.
  EXPECT_NE(read_file(data + "/mime/globs2").find("application/x-loamrun-demo:*.lrdemo"), std::string::npos);
  EXPECT_NE(read_file(data + "/applications/mimeinfo.cache").find("application/x-loamrun-demo=loamrun.desktop;"),
            std::string::npos);
}

TEST(DesktopInstall, RefusesWithoutTheGameOrItsDataAndWritesNothing) {
  TempDir dir;
  std::string data = dir / "xdg";
  test_mkdirs(dir / "empty/");
  for (const auto& [build, game] : {std::pair{dir / "nowhere", dir / "nowhere/gamedata"},
                                    std::pair{build_dir(), dir / "empty"}}) {
    CommandRun r = install(data, build, game);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("install-desktop: "), std::string::npos) << r.out;
  }
  EXPECT_FALSE(file_exists(data));
}

}  // namespace
