// Start-up to first picture, seen from outside: starts a program and watches
// the X server until one of its top-level windows of at least 800 x 600 shows
// the expected colour at a point of the window. Works for any program, so the
// same measurement serves kobre and its peers.
//
//   kobre_first_picture X Y RRGGBB LOG -- PROGRAM ARGS...
//
// Prints "PID WINDOW MILLISECONDS CPU_MILLISECONDS" (the window id in decimal;
// the program's CPU time until then, which a busy machine does not inflate
// as it does the wall time) and leaves the program running; its output goes to LOG. Exit status 1
// when no such picture came within 20 s (the program is then stopped).
//
//   kobre_first_picture --find X Y RRGGBB
//
// Prints the id of the window showing the colour there now (some programs
// make their window again after the first picture); status 1 when none does.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int ignoreErrors(Display*, XErrorEvent*) {
  return 0;
}

double nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// CPU time of all threads of a process in milliseconds (the scheduler's
// nanosecond counts).
double cpuMs(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/task", static_cast<int>(pid));
  DIR* tasks = opendir(path);
  if (tasks == nullptr) return 0;
  double ns = 0;
  while (const dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    char stat[400];
    std::snprintf(stat, sizeof stat, "%s/%s/schedstat", path, task->d_name);
    if (FILE* f = std::fopen(stat, "r")) {
      unsigned long long run = 0;
      if (std::fscanf(f, "%llu", &run) == 1) ns += static_cast<double>(run);
      std::fclose(f);
    }
  }
  closedir(tasks);
  return ns / 1e6;
}

bool near(unsigned long a, unsigned long b) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int x = static_cast<int>((a >> shift) & 0xFF), y = static_cast<int>((b >> shift) & 0xFF);
    if (x - y > 3 || y - x > 3) return false;
  }
  return true;
}

// A viewable top-level window of 800 x 600 or more showing the colour at
// (x, y); 0 when none does yet.
Window showing(Display* dpy, int x, int y, unsigned long colour) {
  Window root = DefaultRootWindow(dpy), parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(dpy, root, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable || a.width < 800 ||
        a.height < 600)
      continue;
    XImage* image = XGetImage(dpy, children[i], x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) continue;
    if (near(XGetPixel(image, 0, 0) & 0xFFFFFF, colour)) found = children[i];
    XDestroyImage(image);
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

int find(int argc, char** argv) {
  Display* dpy = argc == 5 ? XOpenDisplay(nullptr) : nullptr;
  if (dpy == nullptr) return 2;
  XSetErrorHandler(ignoreErrors);
  const Window w =
      showing(dpy, std::atoi(argv[2]), std::atoi(argv[3]), std::strtoul(argv[4], nullptr, 16));
  XCloseDisplay(dpy);
  if (w == 0) return 1;
  std::printf("%lu\n", static_cast<unsigned long>(w));
  return 0;
}

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--find") == 0) return find(argc, argv);
  if (argc < 7 || std::strcmp(argv[5], "--") != 0) {
    std::fprintf(stderr, "usage: kobre_first_picture X Y RRGGBB LOG -- PROGRAM ARGS...\n");
    return 2;
  }
  const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
  const unsigned long colour = std::strtoul(argv[3], nullptr, 16);
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) {
    std::fprintf(stderr, "kobre_first_picture: no display\n");
    return 2;
  }
  XSetErrorHandler(ignoreErrors);
  fcntl(ConnectionNumber(dpy), F_SETFD, FD_CLOEXEC);
  const double start = nowMs();
  const pid_t pid = fork();
  if (pid == 0) {
    const int log = open(argv[4], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) {
      dup2(log, 1);
      dup2(log, 2);
      close(log);
    }
    execvp(argv[6], argv + 6);
    _exit(127);
  }
  if (pid < 0) return 2;
  // Polled every millisecond: each look is two small requests.
  while (nowMs() - start < 20000) {
    if (const Window w = showing(dpy, x, y, colour); w != 0) {
      const double ms = nowMs() - start;
      std::printf("%d %lu %.1f %.1f\n", static_cast<int>(pid), static_cast<unsigned long>(w), ms,
                  cpuMs(pid));
      XCloseDisplay(dpy);
      return 0;
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
  kill(pid, SIGTERM);
  std::fprintf(stderr, "kobre_first_picture: no picture\n");
  return 1;
}
