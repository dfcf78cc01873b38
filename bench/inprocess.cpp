// In-process figures of the removal engine and the inventory, each beside a
// floor measured by the same binary: sort_by_req on a long chain, the
// header reader on 10 000 scripts, and the output pump's cost per line with
// the detail list hidden and shown (the last needs an X display).
//
// TUV_BENCH_DIR names a scratch directory (default: the system's temporary
// directory); bench/run points it at the sandbox's tmpfs.

// Before any X11 header, whose macros break it.
#include <benchmark/benchmark.h>

#include "tuv.h"
#include "uninst-desktop.h"

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/x.H>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path scratch_dir() {
  const char *dir = std::getenv("TUV_BENCH_DIR");
  fs::path base = dir != nullptr && *dir != '\0' ? fs::path(dir) : fs::temp_directory_path();
  fs::path out = base / "tuv-inprocess";
  fs::create_directories(out);
  return out;
}

// ---------------------------------------------------------------- ordering

std::string product_name(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "bench-%04d", i);
  return name;
}

// count products in ascending order, as the driver hands them over; in a
// chain "against" the list each one names the one before it, so the whole
// list has to be turned round; "along" it each names the one after it and
// the list is already in order.
struct chain_t {
  std::vector<std::unique_ptr<gui_dist_t>> records;
  gui_dist_list list;

  chain_t(int count, bool against) {
    for (int i = 0; i < count; i++) {
      records.push_back(std::make_unique<gui_dist_t>());
      records.back()->product = product_name(i);
      int named = against ? i - 1 : i + 1;
      if (named >= 0 && named < count)
        records.back()->add_depend(DEPEND_REQUIRES, product_name(named), 0, 0);
    }
    for (const auto &r : records)
      list.push_back(r.get());
  }
};

void bm_sort_by_req(benchmark::State &state) {
  chain_t chain(static_cast<int>(state.range(0)), state.range(1) != 0);
  while (state.KeepRunning()) {
    gui_dist_list list = chain.list;
    sort_by_req(list);
    benchmark::DoNotOptimize(list.front());
  }
  state.SetLabel(state.range(1) != 0 ? "chain against the list" : "chain along the list");
}
BENCHMARK(bm_sort_by_req)
    ->Name("sort_by_req")
    ->ArgNames({"products", "against"})
    ->Args({1000, 1})
    ->Args({1000, 0})
    ->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- headers

const int script_count = 10000;

// script_count scripts shaped like the suite's: a shell line, seven header
// lines and a body of ordinary lines and comments.
std::vector<std::string> make_scripts() {
  fs::path dir = scratch_dir() / "software";
  std::vector<std::string> paths;
  paths.reserve(script_count);
  if (!fs::exists(dir / "done")) {
    fs::create_directories(dir);
    for (int i = 0; i < script_count; i++) {
      std::ofstream out(dir / (product_name(i) + ".remove"));
      out << "#!/bin/sh\n"
          << "#%product Bench Product " << i << "\n"
          << "#%version 1.2." << i << " 1.2." << i << "-4\n"
          << "#%rootsize 1024\n"
          << "#%usrsize 20480 KB\n"
          << "#%requires " << product_name(i + 1) << " 10200 19999\n"
          << "#%requires bench-base\n"
          << "#%incompat bench-old-" << i << " 0 10000\n";
      for (int line = 0; line < 20; line++)
        out << "# step " << line << " of the removal\nrm -rf /opt/bench/" << i << "/part-" << line
            << "\n";
    }
    std::ofstream(dir / "done") << "\n";
  }
  for (int i = 0; i < script_count; i++)
    paths.push_back((dir / (product_name(i) + ".remove")).string());
  return paths;
}

void bm_header_reader(benchmark::State &state) {
  std::vector<std::string> paths = make_scripts();
  while (state.KeepRunning()) {
    for (const std::string &path : paths) {
      gui_dist_t dist;
      dist.from_file(path.c_str());
      benchmark::DoNotOptimize(dist.depends.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * script_count);
}
BENCHMARK(bm_header_reader)->Name("header_reader/10000_scripts")->Unit(benchmark::kMillisecond);

// The floor: the same files read line by line, nothing parsed.
void bm_header_floor(benchmark::State &state) {
  std::vector<std::string> paths = make_scripts();
  while (state.KeepRunning()) {
    size_t lines = 0;
    for (const std::string &path : paths) {
      std::ifstream in(path);
      std::string line;
      while (std::getline(in, line))
        lines++;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetItemsProcessed(state.iterations() * script_count);
}
BENCHMARK(bm_header_floor)->Name("header_floor/10000_scripts")->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- pump

const char bench_line[] = "line 00000000000000 of the benchmark out\n";

// The program's own window, made once; the pump writes to a real log file.
std::ofstream *BenchLog = nullptr;
bool window_ready() {
  static int state = -1;
  if (state < 0) {
    state = 0;
    Display *probe = XOpenDisplay(nullptr);
    if (probe == nullptr)
      return false;
    XCloseDisplay(probe);
    make_window();
    UninstallWindow->show();
    while (!UninstallWindow->visible())
      Fl::wait();
    Wizard->value(Pane[1]);
    Log = BenchLog = new std::ofstream();
    state = 1;
  }
  return state == 1;
}

// One read per Fl::wait(), as in a removal: the pump on a pipe that a
// thread keeps full, every whole line of the read shown and logged, the log
// flushed once per read. An XSync every 64 reads keeps the X server's
// drawing in the count without adding a round trip per read. Items are
// lines.
void bm_pump_read(benchmark::State &state) {
  if (!window_ready()) {
    state.SkipWithError("no X display");
    return;
  }
  bool shown = state.range(0) != 0;
  if (shown) {
    MoreInfo->hide();
    RemoveLog->show();
  } else {
    RemoveLog->hide();
    MoreInfo->show();
  }
  RemoveLog->clear();
  BenchLog->open(scratch_dir() / "uninstall.log", std::ios::trunc);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    state.SkipWithError("no pipe");
    return;
  }
  std::atomic<bool> stop{false};
  std::thread writer([&stop, out = fds[1]] {
    std::string chunk;
    for (int i = 0; i < 100; i++)
      chunk += bench_line;
    while (!stop.load() && write(out, chunk.data(), chunk.size()) > 0) {
    }
    close(out);
  });
  int fd = fds[0];
  Fl::add_fd(fd, FL_READ, log_cb, &fd);
  Fl::flush();
  XSync(fl_display, False);
  unsigned reads = 0;
  int before = RemoveLog->size();
  while (state.KeepRunning()) {
    Fl::wait();
    if (++reads % 64 == 0)
      XSync(fl_display, False);
  }
  state.SetItemsProcessed(RemoveLog->size() - before);
  XSync(fl_display, False);
  stop = true;
  while (fd != 0)
    Fl::wait();
  writer.join();
  BenchLog->close();
  state.SetLabel(shown ? "detail list shown" : "detail list hidden");
}
BENCHMARK(bm_pump_read)
    ->Name("pump_read")
    ->ArgNames({"shown"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
