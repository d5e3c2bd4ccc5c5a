// Small helpers shared by the tests: temporary folders and files.
#pragma once
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include <zlib.h>

// A fresh folder under /tmp, removed with everything in it at the end.
struct TempDir {
  std::string path;  // ends without "/"
  TempDir() {
    char name[] = "/tmp/lrtest-XXXXXX";
    path = mkdtemp(name);
  }
  ~TempDir() {
    std::string cmd = "rm -rf '" + path + "'";
    if (system(cmd.c_str()) != 0) {
    }
  }
  std::string operator/(const std::string& rel) const { return path + "/" + rel; }
};

// While it lives, files cannot grow past the given size: writes beyond it
// fail (EFBIG) as they would on a full disk.
struct FileSizeLimit {
  rlimit old{};
  void (*old_handler)(int) = nullptr;
  explicit FileSizeLimit(size_t bytes) {
    old_handler = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limited = old;
    limited.rlim_cur = rlim_t(bytes);
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, old_handler);
  }
};

inline void test_mkdirs(const std::string& path) {
  for (size_t i = 1; i < path.size(); ++i)
    if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
}

inline void write_file(const std::string& path, const std::string& data) {
  test_mkdirs(path);
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  fwrite(data.data(), 1, data.size(), f);
  fclose(f);
}

inline std::string read_file(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return "<missing>";
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  fclose(f);
  return out;
}

inline bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A raw deflate stream of data.
inline std::string deflate_raw(const std::string& data) {
  z_stream zs{};
  deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(compressBound(uLong(data.size())) + 64, '\0');
  zs.next_in = (Bytef*)data.data();
  zs.avail_in = uInt(data.size());
  zs.next_out = (Bytef*)out.data();
  zs.avail_out = uInt(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// A gzip file image with optional header fields (extra bytes, name, comment,
// header CRC) before the deflate data; the trailer is left off when asked.
inline std::string gzip_bytes(const std::string& data, size_t extra = 0, const std::string& name = "",
                              const std::string& comment = "", bool hcrc = false) {
  std::string out = {char(31), char(139), char(8)};
  int flags = (extra ? 4 : 0) | (!name.empty() ? 8 : 0) | (!comment.empty() ? 16 : 0) | (hcrc ? 2 : 0);
  out.push_back(char(flags));
  out.append(6, '\0');
  if (extra) {
    out.push_back(char(extra & 255));
    out.push_back(char(extra >> 8));
    out.append(extra, 'x');
  }
  if (!name.empty()) out += name + std::string(1, '\0');
  if (!comment.empty()) out += comment + std::string(1, '\0');
  if (hcrc) out.append(2, '\0');
  out += deflate_raw(data);
  uLong crc = crc32(0, (const Bytef*)data.data(), uInt(data.size()));
  for (int i = 0; i < 4; ++i) out.push_back(char(crc >> (8 * i)));
  for (int i = 0; i < 4; ++i) out.push_back(char(data.size() >> (8 * i)));
  return out;
}

// The X window id of the first window whose title matches, asked of
// xdotool; "" when there is none.
inline std::string xdotool_window_id(const char* title) {
  std::string cmd = std::string("timeout 10 xdotool search --name '") + title + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  char line[64] = "";
  if (p && !fgets(line, sizeof line, p)) line[0] = 0;
  if (p) pclose(p);
  std::string id = line;
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  return id;
}

// A shell command's exit status (128 + signal when killed) and its output.
struct CommandRun {
  int status = -1;
  std::string out;
};
inline CommandRun run_command(const std::string& cmd) {
  CommandRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
  return r;
}

// A window's id and its place on the screen, asked of xdotool, waiting up
// to five seconds for the window to appear; false when there is none.
struct XWindowPlace {
  std::string id;
  int width = 0, height = 0, left = 0, top = 0;
};
inline bool xdotool_window_place(const char* title, XWindowPlace& w) {
  for (int i = 0; i < 50 && w.id.empty(); ++i) {
    w.id = xdotool_window_id(title);
    if (w.id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (w.id.empty()) return false;
  CommandRun g = run_command("timeout 10 xdotool getwindowgeometry " + w.id);
  std::smatch m;
  if (!std::regex_search(g.out, m, std::regex("Geometry: (\\d+)x(\\d+)"))) return false;
  w.width = std::stoi(m[1]);
  w.height = std::stoi(m[2]);
  if (!std::regex_search(g.out, m, std::regex("Position: (\\d+),(\\d+)"))) return false;
  w.left = std::stoi(m[1]);
  w.top = std::stoi(m[2]);
  return true;
}

// Quotes a word for the shell.
inline std::string shell_quote(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The game data a generator program writes, copied into `dest` (made if
// missing). The generator runs once per build, not once per test: its folder
// is kept beside it (GENERATOR.testdata, stamped GENERATOR.testdata.made)
// and made again only when the generator is newer; tests running at the same
// time wait for each other on a lock. Generating takes seconds, far longer in the sanitizer build, and the
// copy a few milliseconds; the generated bytes do not depend on the folder.
inline bool generated_game(const std::string& generator, const std::string& dest) {
  std::string cache = generator + ".testdata";
  std::string made = shell_quote(cache + ".made");
  std::string make = "if [ ! " + made + " -nt " + shell_quote(generator) + " ]; then rm -rf " + made + " " +
                     shell_quote(cache) + " && " + shell_quote(generator) + " " + shell_quote(cache) +
                     " > /dev/null && touch " + made + "; fi";
  std::string cmd = "flock " + shell_quote(cache + ".lock") + " sh -c " + shell_quote(make) + " && mkdir -p " +
                    shell_quote(dest) + " && cp -a " + shell_quote(cache + "/.") + " " + shell_quote(dest);
  return system(cmd.c_str()) == 0;
}
