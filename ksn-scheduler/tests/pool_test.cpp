// Ordered loops of the worker pool: input order, minimum pieces, first error in input order,
// filtering, nesting, joins and the thread count.
#include "ksn/scheduler/pool.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ksn/util/interrupt.hpp"
#include "ksn/util/memory_room.hpp"
#include "../src/worker_threads.hpp"

namespace ksn::pool {
namespace {

// Counts the kernel threads of this process from Linux's /proc, one entry per thread. The calling
// thread is among them, so 1 means that no worker runs.
std::size_t process_threads() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// At least 4, so that workers take part on a small machine too, and where hardware_concurrency()
// returns 0 for an unknown count.
std::size_t many_threads() { return std::max<std::size_t>(4, std::thread::hardware_concurrency()); }

struct PieceCase {
  std::size_t n;
  std::size_t min_chunk;
};

TEST(Pool, PiecesCoverTheRangeOnceAndKeepTheMinimumLength) {
  // The cases sit around the split point in piece_count: 127 items at minimum 64 stay whole (127 /
  // 2 = 63 < 64), while 128 give two pieces of 64. 1000 at minimum 1 would give 1000 pieces and is
  // capped at 256; 33 at 16 gives 0..16 and 16..33; a minimum of 0 counts as 1.
  const PieceCase cases[] = {{0, 1}, {1, 1}, {5, 64}, {127, 64}, {128, 64}, {1000, 64},
                             {1000, 1}, {4097, 512}, {33, 16}, {10, 0}};
  for (const auto& c : cases) {
    std::vector<std::atomic<int>> seen(c.n);
    std::mutex m;
    std::vector<std::pair<std::size_t, std::size_t>> pieces;
    with_threads(many_threads(), [&] {
      detail::for_each_piece(c.n, c.min_chunk, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) seen[i].fetch_add(1);
        // The list of pieces is shared by the threads that run the body, so it needs the lock; the
        // counters above are atomic and do not.
        std::lock_guard lock(m);
        pieces.emplace_back(b, e);
      });
    });
    for (std::size_t i = 0; i < c.n; ++i) EXPECT_EQ(seen[i].load(), 1) << "n=" << c.n << " i=" << i;
    const std::size_t min = std::max<std::size_t>(c.min_chunk, 1);
    for (const auto& [b, e] : pieces) {
      // A range shorter than the minimum still runs, as one piece of n items, so the length check
      // cannot hold for it: 5 items at minimum 64 give the piece 0..5.
      if (c.n >= min) {
        EXPECT_GE(e - b, min) << "n=" << c.n << " piece " << b << ".." << e;
      }
    }
  }
}

TEST(Pool, MapKeepsInputOrderWhateverTheThreadCount) {
  // Not a multiple of the piece count, so the pieces differ in length: 100003 items in 256 pieces
  // give runs of 390 or 391.
  const std::size_t n = 100'003;
  auto f = [](std::size_t i) { return static_cast<double>(i) * 0.5 + 1.0 / static_cast<double>(i + 1); };
  std::vector<double> expected(n);
  for (std::size_t i = 0; i < n; ++i) expected[i] = f(i);
  for (std::size_t threads : {std::size_t{1}, std::size_t{3}, many_threads()}) {
    for (std::size_t min_chunk : {std::size_t{1}, std::size_t{64}, std::size_t{512}}) {
      const auto got = with_threads(threads, [&] { return par_map(n, min_chunk, f); });
      // Exact comparison of doubles holds because each value is computed from its own index alone;
      // no rounding depends on where the range is cut.
      EXPECT_EQ(got, expected) << threads << " threads, chunk " << min_chunk;
    }
  }
}

TEST(Pool, MapOfBoolAndOfTypesWithoutDefaultValue) {
  // Neighbouring bools share a word in std::vector<bool>; items must not race on it.
  const std::size_t n = 200'000;
  const auto flags = with_threads(many_threads(), [&] { return par_map(n, 1, [](std::size_t i) { return i % 3 == 0; }); });
  ASSERT_EQ(flags.size(), n);
  for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(flags[i], i % 3 == 0) << i;

  // With no default constructor, a result vector of this type cannot be sized first and assigned
  // to afterwards.
  struct NoDefault {
    explicit NoDefault(std::size_t v) : value(v) {}
    std::size_t value;
  };
  const auto items = par_map(1000, 16, [](std::size_t i) { return NoDefault(i * i); });
  ASSERT_EQ(items.size(), 1000u);
  for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].value, i * i);
}

TEST(Pool, MapOverAList) {
  const std::vector<std::string> names = {"a", "bb", "ccc", "dddd", "eeeee"};
  const auto lengths = par_map_list(names, 1, [](const std::string& s) { return s.size(); });
  EXPECT_EQ(lengths, (std::vector<std::size_t>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(par_map_list(std::vector<int>{}, 1, [](int v) { return v; }).empty());
}

TEST(Pool, TryMapReportsTheFirstFailureInInputOrder) {
  const std::size_t n = 2000;
  // Item 7 fails late in time, item 1500 at once: the answer is still item 7.
  auto f = [](std::size_t i) -> std::expected<std::size_t, std::string> {
    // piece_count cuts 2000 items at minimum 1 into 256 pieces, where item 7 opens piece 1 and
    // item 1500 opens piece 192. The sleep gives another thread time to meet the later failure
    // first.
    if (i == 7) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return std::unexpected("item 7");
    }
    if (i == 1500 || i == 1999) return std::unexpected("item " + std::to_string(i));
    return i * 2;
  };
  for (std::size_t threads : {std::size_t{1}, many_threads()}) {
    const auto r = with_threads(threads, [&] { return par_try_map(n, 1, f); });
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "item 7") << threads << " threads";
  }
  // The path without a failure: the result holds every value, in input order.
  const auto ok = par_try_map(n, 64, [](std::size_t i) -> std::expected<std::size_t, std::string> { return i + 1; });
  ASSERT_TRUE(ok.has_value());
  ASSERT_EQ(ok->size(), n);
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ((*ok)[i], i + 1);
}

TEST(Pool, FilterMapJoinsPieceListsInInputOrder) {
  const std::size_t n = 50'000;
  auto f = [](std::size_t i) -> std::optional<std::size_t> {
    // Keeps items unevenly, so the pieces' lists differ in length. Item 10 is kept as 30 (10 % 7 =
    // 3), and item 0 is kept as the value 0, which must not be taken for an empty result.
    if (i % 7 == 3 || i % 1000 == 0) return i * 3;
    return std::nullopt;
  };
  std::vector<std::size_t> expected;
  for (std::size_t i = 0; i < n; ++i)
    if (auto v = f(i)) expected.push_back(*v);
  for (std::size_t threads : {std::size_t{1}, many_threads()}) {
    // The last minimum exceeds n, which leaves a single piece even with many threads.
    for (std::size_t min_chunk : {std::size_t{1}, std::size_t{16}, std::size_t{64}, std::size_t{100'000}}) {
      const auto got = with_threads(threads, [&] { return par_filter_map(n, min_chunk, f); });
      EXPECT_EQ(got, expected) << threads << " threads, chunk " << min_chunk;
    }
  }
}

TEST(Pool, NestedLoopsRunOnTheSamePool) {
  const auto table = with_threads(3, [] {
    return par_map(40, 1, [](std::size_t i) {
      // This inner loop starts on whichever thread runs the outer item. A worker finds the block's
      // pool through the current_pool set when it started, the block's caller through PoolMark;
      // both therefore report 3 threads.
      const auto row = par_map(50, 4, [i](std::size_t j) { return i * 100 + j; });
      return std::make_pair(row, thread_count());
    });
  });
  ASSERT_EQ(table.size(), 40u);
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].second, 3u) << "an inner loop left the block's pool";
    ASSERT_EQ(table[i].first.size(), 50u);
    for (std::size_t j = 0; j < 50; ++j) EXPECT_EQ(table[i].first[j], i * 100 + j);
  }
}

// Each call with k >= 2 opens a join inside its parent's join. Nesting cannot stall for want of a
// free worker, because the thread that opens a join also claims its pieces and runs both if nobody
// helps.
std::uint64_t fib(std::uint64_t k) {
  if (k < 2) return k;
  auto [a, b] = par_join([k] { return fib(k - 1); }, [k] { return fib(k - 2); });
  return a + b;
}

TEST(Pool, JoinReturnsBothResultsAndNests) {
  EXPECT_EQ(with_threads(many_threads(), [] { return fib(20); }), 6765u);
  int a = 0;
  int b = 0;
  // Plain ints suffice: the join returns only once both tasks have ended, and a helping worker
  // reports its end under the pool's lock, which makes its write visible here.
  par_join([&] { a = 1; }, [&] { b = 2; });
  EXPECT_EQ(a + b, 3);
}

TEST(Pool, OneThreadRunsEveryItemOnTheCallingThread) {
  const auto caller = std::this_thread::get_id();
  // With a count of 1, run() never grows the pool and finds no workers, so it does not list the
  // job and the caller works through all the pieces.
  const auto ids = with_threads(1, [] {
    return par_map(10'000, 1, [](std::size_t) { return std::this_thread::get_id(); });
  });
  for (const auto& id : ids) ASSERT_EQ(id, caller);
}

TEST(Pool, AnItemsExceptionReachesTheCaller) {
  auto run = [] {
    par_map(1000, 1, [](std::size_t i) -> int {
      // The throw may happen on a worker. PieceJob::work keeps the exception and run() rethrows it
      // on the calling thread with its type intact; the block's pool joins its workers as the
      // exception passes through with_threads.
      if (i == 500) throw std::logic_error("broken invariant");
      return 0;
    });
  };
  EXPECT_THROW(with_threads(many_threads(), run), std::logic_error);
}

bool stop_asked() { return true; }

TEST(Pool, AWorkersLongPieceHearsAStopTheWaitingCallerSees) {
  // Piece 0 holds the caller until a worker has taken piece 1, which only a stop ends: the
  // caller, waiting for it, must ask the check for the worker to hear the stop.
  set_interrupt_check(stop_asked);
  std::atomic<bool> second_started{false};
  const auto run = [&] {
    const InterruptScope armed(std::chrono::nanoseconds(0));
    // Two items at minimum 1 make two pieces of one item each, so a thread held in one piece
    // cannot also claim the other.
    par_for(2, 1, [&](std::size_t i) {
      // The spin ends only when a second thread has taken the other piece. Returning then lets a
      // caller that ran this piece go on to the wait in run(), which asks for an interrupt every
      // 20 ms.
      if (i == 0) {
        while (!second_started.load()) std::this_thread::yield();
        return;
      }
      second_started = true;
      // Has no exit but an exception from poll_interrupt(), which run() hands to the caller as the
      // Interrupt expected below.
      for (;;) poll_interrupt();
    });
  };
  EXPECT_THROW(with_threads(2, run), Interrupt);
  // Removes the check, which asks for a stop at every call, so that later tests do not run under
  // it.
  set_interrupt_check(nullptr);
}

// The checks below need a process of their own: the pool is created once per process.

void expect_lazy_start_and_default_count() {
  // Every check exits with a code of its own, so a failed run tells which step went wrong.
  if (process_threads() != 1) std::exit(10);
  // Asking for the count builds the process pool, but its constructor only records the number;
  // threads start in grow(), which run() calls.
  if (thread_count() != std::max(1u, std::thread::hardware_concurrency())) std::exit(11);
  if (process_threads() != 1) std::exit(12);  // asking the count starts nothing
  std::exit(0);
}

TEST(PoolProcess, NoThreadStartsBeforeTheFirstLoop) {
  // In this style the test binary is executed anew for the check, so the child inherits neither
  // the process pool nor the workers of earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  unsetenv("KSN_NUM_THREADS");
  EXPECT_EXIT(expect_lazy_start_and_default_count(), testing::ExitedWithCode(0), "");
}

void expect_environment_count(const char* value, std::size_t expected) {
  // Must come before the first use of the process pool, which reads the variable once, when it is
  // built.
  setenv("KSN_NUM_THREADS", value, 1);
  if (thread_count() != expected) std::exit(20);
  std::mutex m;
  std::set<std::thread::id> ids;
  par_map(4000, 1, [&](std::size_t) {
    // Makes the items slow enough for woken workers to claim pieces before the caller has run them
    // all.
    std::this_thread::sleep_for(std::chrono::microseconds(20));
    std::lock_guard lock(m);
    ids.insert(std::this_thread::get_id());
    return 0;
  });
  // Only an upper bound is certain: a worker that wakes late may find no piece left and never
  // enter its id.
  if (ids.size() > expected) std::exit(21);
  std::exit(0);
}

TEST(PoolProcess, EnvironmentSettingGivesTheThreadCount) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::size_t hw = std::max(1u, std::thread::hardware_concurrency());
  EXPECT_EXIT(expect_environment_count("3", 3), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(expect_environment_count("1", 1), testing::ExitedWithCode(0), "");
  // Rejected values fall back to the number of logical processors: "0" after parsing, "abc" and
  // "-2" at their first character, and "3x" at its second, so the leading 3 is not used.
  for (const char* invalid : {"0", "abc", "", "-2", "3x"}) {
    EXPECT_EXIT(expect_environment_count(invalid, hw), testing::ExitedWithCode(0), "") << invalid;
  }
}

void expect_threads_started_by_the_first_loop_that_needs_them() {
  setenv("KSN_NUM_THREADS", "4", 1);
  // A loop too short to split, and a two-task join, start no more than they use.
  par_map(10, 64, [](std::size_t i) { return i; });
  // 10 items at minimum 64 form one piece, which runs directly on the caller without reaching a
  // pool.
  if (process_threads() != 1) std::exit(30);
  par_join([] {}, [] {});
  // A join has two pieces, so it asks for min(4, 2) - 1 = 1 worker, although the pool may hold
  // three.
  if (process_threads() > 2) std::exit(31);
  par_map(4000, 1, [](std::size_t i) { return i; });
  // 4000 items make 256 pieces, so the loop wants min(4, 256) - 1 = 3 workers: four threads with
  // the caller. The next loop finds those three running and grow() returns at once.
  if (process_threads() != 4) std::exit(32);
  par_map(4000, 1, [](std::size_t i) { return i; });
  if (process_threads() != 4) std::exit(33);  // a later loop starts no other
  std::exit(0);
}

TEST(PoolProcess, ThreadsStartAtTheFirstLoopThatNeedsThemAndStay) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(expect_threads_started_by_the_first_loop_that_needs_them(), testing::ExitedWithCode(0), "");
}

/// The address space this process has mapped.
std::uint64_t mapped_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  // The first field of statm is the total mapped size, counted in pages.
  statm >> pages;
  return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

/// The sum of i*i over 0 .. n-1 as a loop collects it, in input order.
std::uint64_t squares(std::size_t n) {
  const auto v = par_map(n, 1, [](std::size_t i) { return static_cast<std::uint64_t>(i) * i; });
  std::uint64_t sum = 0;
  for (const auto x : v) sum += x;
  return sum;
}

constexpr std::size_t kSquaresN = 100'000;
// The closed form (n-1)n(2n-1)/6, for n = 4: 3 * 4 * 7 / 6 = 14 = 0 + 1 + 4 + 9. The product
// before the division is about 2e15 and fits in 64 bits.
constexpr std::uint64_t kSquaresSum = std::uint64_t{kSquaresN - 1} * kSquaresN * (2 * kSquaresN - 1) / 6;

void expect_calling_thread_when_the_room_holds_no_worker() {
  setenv("KSN_NUM_THREADS", "8", 1);
  // The room holds far less than eight workers' stacks and heaps: the loops run all the same.
  const std::uint64_t limit = mapped_bytes() + (std::uint64_t{64} << 20);
  const rlimit room{limit, limit};
  // Set before any loop, since workers already running would stay. Under a limit one worker counts
  // as 4 + 1 + 64 = 69 MiB, and an eighth of the 64 MiB left holds none, so grow() starts nothing.
  if (setrlimit(RLIMIT_AS, &room) != 0) std::exit(40);
  if (squares(kSquaresN) != kSquaresSum) std::exit(41);
  if (process_threads() != 1) std::exit(42);
  // A block's pool has its own growth state, so it asks for the room again and must also manage
  // without workers.
  if (with_threads(16, [] { return squares(kSquaresN); }) != kSquaresSum) std::exit(43);
  std::exit(0);
}

TEST(PoolProcess, LoopsRunOnTheCallingThreadWhenTheRoomHoldsNoWorker) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(expect_calling_thread_when_the_room_holds_no_worker(), testing::ExitedWithCode(0), "");
}

void expect_a_later_loop_to_start_what_the_room_left_affords() {
  setenv("KSN_NUM_THREADS", "4", 1);
  // The room holds three workers' overhead eight times over, and a little: the join starts one,
  // whose stack (and heap) the room left then counts, and the loop after it the two more that
  // room still holds. A worker's overhead counts its heap under a limit only: one is drawn first.
  const std::uint64_t far = mapped_bytes() + (std::uint64_t{1} << 40);
  const rlimit far_room{far, far};
  if (setrlimit(RLIMIT_AS, &far_room) != 0) std::exit(79);
  // The far limit is finite, so worker_bytes() includes the heap arena: 24 * 69 + 1 = 1657 MiB
  // above what is mapped now.
  const std::uint64_t limit = mapped_bytes() + 24 * detail::worker_bytes() + (std::uint64_t{1} << 20);
  const rlimit room{limit, limit};
  if (setrlimit(RLIMIT_AS, &room) != 0) std::exit(80);
  par_join([] {}, [] {});
  // The room affords three workers, but a join wants only one, so growth is not marked as over and
  // a later loop may start more.
  if (process_threads() != 2) std::exit(81);
  if (squares(kSquaresN) != kSquaresSum) std::exit(82);
  // With one worker's share gone, an eighth of the room holds two more, and grow() adds them to
  // the one running: 1 + min(2, 2) = 3. Taking the two as a total would stop at three threads.
  if (process_threads() != 4) std::exit(83);
  std::exit(0);
}

TEST(PoolProcess, ALaterLoopStartsTheWorkersTheRoomLeftStillAffords) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(expect_a_later_loop_to_start_what_the_room_left_affords(), testing::ExitedWithCode(0), "");
}

void expect_loops_on_the_threads_the_system_lets_start(rlim_t processes) {
  setenv("KSN_NUM_THREADS", "64", 1);
  // Only an unprivileged user is held to the process limit.
  if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::exit(50);
  const rlimit most{processes, processes};
  // The limit counts all threads of the user, not just this process's. Past it pthread_create
  // fails, start_one() returns false and the pool stops growing.
  if (setrlimit(RLIMIT_NPROC, &most) != 0) std::exit(51);
  // Later rounds reuse a process pool whose growth may have ended in the first, while each block
  // builds a new pool that tries again.
  for (int round = 0; round < 3; ++round) {
    if (squares(kSquaresN) != kSquaresSum) std::exit(52);
    if (with_threads(64, [] { return squares(kSquaresN); }) != kSquaresSum) std::exit(53);
  }
  // How many workers start depends on what else the user runs, so only the upper bound is checked.
  if (process_threads() > 64) std::exit(54);
  std::exit(0);
}

TEST(PoolProcess, AThreadThatCannotStartLeavesTheLoopsOnFewerThreads) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const rlim_t processes : {rlim_t{1}, rlim_t{2}, rlim_t{5}}) {
    EXPECT_EXIT(expect_loops_on_the_threads_the_system_lets_start(processes), testing::ExitedWithCode(0), "")
        << processes << " processes";
  }
}

void expect_a_forked_child_to_build_its_own_pool() {
  setenv("KSN_NUM_THREADS", "2", 1);
  // The parent needs a running worker before the fork, so that the child inherits the record of a
  // pool whose worker does not exist there.
  if (squares(kSquaresN) != kSquaresSum || process_threads() != 2) std::exit(60);
  const pid_t child = fork();
  if (child == 0) {
    // The parent's workers do not exist here; the child starts its own, at its own count.
    setenv("KSN_NUM_THREADS", "3", 1);
    // The child leaves by _exit, which skips the exit handlers and buffered output it copied from
    // the parent.
    if (process_threads() != 1) _exit(1);
    if (squares(kSquaresN) != kSquaresSum) _exit(2);
    // Three threads show that the fork handler cleared the inherited pool; kept, that pool would
    // still report a count of 2.
    if (thread_count() != 3 || process_threads() != 3) _exit(3);
    _exit(0);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) std::exit(61);
  // Shifts the child's codes 1 to 3 to 63 to 65, apart from the parent's own.
  if (WEXITSTATUS(status) != 0) std::exit(62 + WEXITSTATUS(status));
  // The child's setting and pool live in its own memory, so the parent keeps its count and its
  // worker.
  if (thread_count() != 2 || process_threads() != 2) std::exit(70);
  std::exit(0);
}

TEST(PoolProcess, AForkedChildBuildsItsOwnPoolAtItsOwnCount) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(expect_a_forked_child_to_build_its_own_pool(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ksn::pool
