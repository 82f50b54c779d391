// The file layer's handling of what is not an ordinary file: reads refuse devices, FIFOs,
// sockets and directories without blocking, and larger files than their cap; writes refuse to
// replace them nor a file the process may not write, follow symbolic links to the file they
// name, keep the replaced file's mode and owner, and leave the old file whole when the write
// fails.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "ksn/io/text_file.hpp"

namespace {

namespace fs = std::filesystem;

struct FileLayer : ::testing::Test {
  // One directory per test: tests may run in parallel processes.
  fs::path dir = fs::temp_directory_path() /
                 (std::string("ksn_io_file_layer_") +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string put(const std::string& name, const std::string& text) {
    const fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  std::string fifo(const std::string& name) {
    const fs::path p = dir / name;
    EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
    return p.string();
  }
  /// A bound listening socket; the descriptor stays open for the test.
  std::string socket_file(const std::string& name) {
    const fs::path p = dir / name;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = p.string();
    EXPECT_LT(text.size(), sizeof address.sun_path);
    text.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    sockets.push_back(fd);
    return text;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::string content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static mode_t mode_of(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
  }
  ~FileLayer() override {
    for (const int fd : sockets) ::close(fd);
  }
  std::vector<int> sockets;
};

TEST_F(FileLayer, ReadersRefuseWhatIsNotARegularFile) {
  // A socket cannot even be opened: the platform's text.
  const std::pair<std::string, std::string> cases[] = {
      {"/dev/zero", "read error: not a regular file"},
      {fifo("pipe"), "read error: not a regular file"},
      {dir.string(), "read error: not a regular file"},
      {socket_file("sock"), "read error: No such device or address (os error 6)"},
  };
  for (const auto& [path, text] : cases) {
    auto read = ksn::io::read_text_file(path);
    ASSERT_FALSE(read.has_value()) << path;
    EXPECT_EQ(read.error().message(), text) << path;
  }
}

TEST_F(FileLayer, ReadsAreCappedBeforeTheContentIsHeld) {
  const std::string path = put("ten.txt", "0123456789");
  EXPECT_EQ(ksn::io::read_regular_file(path, 10), "0123456789");
  auto over = ksn::io::read_regular_file(path, 9);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().message, "file larger than 9 bytes");
  EXPECT_FALSE(over.error().not_found);
  auto missing = ksn::io::read_regular_file(dir / "absent", 9);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().not_found);
}

TEST_F(FileLayer, WritersRefuseToReplaceWhatIsNotARegularFile) {
  const std::string pipe = fifo("pipe");
  const std::string sock = socket_file("sock");
  const fs::path sub = dir / "sub";
  fs::create_directory(sub);
  const fs::path link_to_pipe = dir / "to_pipe";
  fs::create_symlink(pipe, link_to_pipe);
  for (const std::string& path : {pipe, sock, sub.string(), link_to_pipe.string()}) {
    auto written = ksn::io::write_file_atomically(path, "{}");
    ASSERT_FALSE(written.has_value()) << path;
    EXPECT_EQ(written.error().message(), "read error: not a regular file, not replaced") << path;
  }
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_TRUE(fs::is_socket(sock));
  EXPECT_TRUE(fs::is_symlink(link_to_pipe));
  EXPECT_TRUE(fs::is_empty(sub));
  EXPECT_EQ(names(), (std::vector<std::string>{"pipe", "sock", "sub", "to_pipe"}));
}

TEST_F(FileLayer, NamesHoldingANulAreRefusedBeforeAnyFileIsTouched) {
  // Cut short at the NUL, each name would reach the existing file "kept".
  const std::string kept = put("kept", "old");
  const std::string cut = kept + std::string("\0.bak", 5);
  auto read = ksn::io::read_text_file(cut);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message(), "read error: file name contained an unexpected NUL byte");
  auto written = ksn::io::write_file_atomically(cut, "new");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().message(), "read error: file name contained an unexpected NUL byte");
  EXPECT_EQ(content(kept), "old");
  EXPECT_EQ(names(), (std::vector<std::string>{"kept"}));
}

TEST_F(FileLayer, ReplacedFileKeepsItsModeAndOwner) {
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0604}, mode_t{0755}}) {
    const std::string path = put("store.json", "old");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    ASSERT_TRUE(ksn::io::write_file_atomically(path, "new"));
    EXPECT_EQ(content(path), "new");
    EXPECT_EQ(mode_of(path), mode);
  }
  if (::geteuid() == 0) {
    const std::string path = put("owned.json", "old");
    ASSERT_EQ(::chown(path.c_str(), 4321, 8765), 0);
    ASSERT_TRUE(ksn::io::write_file_atomically(path, "new"));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 8765u);
  }
}

TEST_F(FileLayer, SymbolicLinksAreFollowedToTheFileTheyName) {
  const std::string target = put("real.json", "old");
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  fs::create_directory(dir / "links");
  // Relative links resolve from the link's own directory, also through a chain.
  fs::create_symlink("../real.json", dir / "links" / "first");
  fs::create_symlink("first", dir / "links" / "second");
  ASSERT_TRUE(ksn::io::write_file_atomically((dir / "links" / "second").string(), "new"));
  EXPECT_TRUE(fs::is_symlink(dir / "links" / "second"));
  EXPECT_TRUE(fs::is_symlink(dir / "links" / "first"));
  EXPECT_EQ(content(target), "new");
  EXPECT_EQ(mode_of(target), 0600u);
  // A dangling link gets the file it names.
  fs::create_symlink("made.json", dir / "dangling");
  ASSERT_TRUE(ksn::io::write_file_atomically((dir / "dangling").string(), "made"));
  EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
  EXPECT_EQ(content((dir / "made.json").string()), "made");
  // A loop of links is the platform's failure, and nothing is written.
  fs::create_symlink("loop_b", dir / "loop_a");
  fs::create_symlink("loop_a", dir / "loop_b");
  auto looped = ksn::io::write_file_atomically((dir / "loop_a").string(), "x");
  ASSERT_FALSE(looped.has_value());
  EXPECT_TRUE(looped.error().message().starts_with("read error: Too many levels of symbolic links"))
      << looped.error().message();
  EXPECT_EQ(names(), (std::vector<std::string>{"dangling", "links", "loop_a", "loop_b", "made.json", "real.json"}));
}

/// The user a privileged test drops to: the conventional unprivileged account.
constexpr uid_t kNobody = 65534;

TEST_F(FileLayer, AFileTheUserMayNotWriteIsNotReplaced) {
  // Read-only for its owner, writable by its owner, read-only through a link.
  const std::string locked = put("locked.json", "old");
  const std::string open = put("open.json", "old");
  ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(open.c_str(), 0644), 0);
  fs::create_symlink("locked.json", dir / "link.json");
  const std::string link = (dir / "link.json").string();
  // The superuser writes whatever the mode bits say, so the check runs as an ordinary user
  // who owns the directory and the files.
  const bool privileged = ::geteuid() == 0;
  if (privileged) {
    for (const fs::path& p : {dir, fs::path(locked), fs::path(open)}) ASSERT_EQ(::chown(p.c_str(), kNobody, kNobody), 0);
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (privileged && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(2);
    int failures = 0;
    for (const std::string& path : {locked, link}) {
      auto written = ksn::io::write_file_atomically(path, "new");
      const std::string expected = "read error: Permission denied (os error 13): '" + path + "' is not replaced";
      if (written.has_value() || written.error().message() != expected) ++failures;
    }
    if (!ksn::io::write_file_atomically(open, "new")) ++failures;
    ::_exit(failures == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(content(locked), "old");
  EXPECT_EQ(mode_of(locked), 0444u);
  EXPECT_EQ(content(open), "new");
  EXPECT_EQ(mode_of(open), 0644u);
  EXPECT_EQ(names(), (std::vector<std::string>{"link.json", "locked.json", "open.json"}));
  // The superuser may write the file, as opening it for writing would: it is replaced and
  // keeps its mode.
  if (privileged) {
    ASSERT_TRUE(ksn::io::write_file_atomically(locked, "root"));
    EXPECT_EQ(content(locked), "root");
    EXPECT_EQ(mode_of(locked), 0444u);
  }
}

TEST_F(FileLayer, FailedWriteLeavesTheOldFileWholeAndNoTemporary) {
  const std::string path = put("store.json", "the old content");
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  // A child process whose file-size limit the new text passes: its write fails with EFBIG.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{8, 8};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto written = ksn::io::write_file_atomically(path, std::string(1000, 'x'));
    const bool refused = !written.has_value() && written.error().message().starts_with("read error: File too large");
    ::_exit(refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(content(path), "the old content");
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(names(), (std::vector<std::string>{"store.json"}));
}

}  // namespace
