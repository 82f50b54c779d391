// Benchmarks that time each call in a fresh process: running this program again as a child
// and reading back the numbers it prints, and the statistics of the runs.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace ksn::bench {

/// Runs `self` with `args` as a child process, after `prepare()` in the child before the exec
/// (its environment, its limits), and returns the numbers the child printed. A child that
/// fails ends this program.
template <class Prepare>
std::vector<double> child_numbers(const char* self, const std::vector<std::string>& args, Prepare prepare) {
  int fd[2];
  if (pipe(fd) != 0) std::exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fd[1], STDOUT_FILENO);
    close(fd[0]);
    close(fd[1]);
    prepare();
    std::vector<char*> argv{const_cast<char*>(self)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(self, argv.data());
    _exit(127);
  }
  close(fd[1]);
  std::string out;
  std::array<char, 4096> buf;
  for (ssize_t got; (got = read(fd[0], buf.data(), buf.size())) > 0;) out.append(buf.data(), static_cast<std::size_t>(got));
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string line = "child";
    for (const std::string& a : args) line += " " + a;
    std::fputs((line + " failed\n").c_str(), stdout);
    std::exit(1);
  }
  std::vector<double> values;
  std::istringstream in(out);
  for (std::string word; in >> word;) values.push_back(std::strtod(word.c_str(), nullptr));
  return values;
}

inline double best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

inline double worst(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t h = v.size() / 2;
  return v.size() % 2 == 1 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

}  // namespace ksn::bench
