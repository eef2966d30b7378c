// The quit signals' pipe and the socket a second desktop copy knocks on.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/posix/QuitSignals.h"
#include "platform/posix/RaiseChannel.h"
#include "tests/storage/TempFolder.h"

namespace kobre::platform {
namespace {

// A zero timeout makes poll return at once; 1 means the descriptor has data waiting.
bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

TEST(QuitSignals, EachSignalIsNotedAndTheHandlerOnlyWritesThePipe) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    // A fresh object for each signal; leaving the scope uninstalls it, so the next pass can
    // install again.
    QuitSignals quit;
    ASSERT_TRUE(quit.install());
    QuitSignals other;
    // A second install fails while the first object is active.
    EXPECT_FALSE(other.install()) << "one object per process";
    EXPECT_EQ(QuitSignals::received(), 0);
    EXPECT_FALSE(readable(quit.fd()));
    ASSERT_EQ(::raise(signal), 0);  // the process goes on
    EXPECT_EQ(QuitSignals::received(), signal);
    EXPECT_TRUE(readable(quit.fd()));
    // `take` hands back the signal and drains the pipe, so the descriptor is no longer readable.
    EXPECT_EQ(quit.take(), signal);
    EXPECT_FALSE(readable(quit.fd()));
  }
  // Uninstalled, the previous handler is back (here: one that ignores).
  struct sigaction ignore = {}, before = {};
  // SIGHUP is set to be ignored before the object installs, and the earlier disposition is
  // restored at the end.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGHUP, &ignore, &before);
  {
    QuitSignals quit;
    ASSERT_TRUE(quit.install());
  }
  struct sigaction now = {};
  ::sigaction(SIGHUP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  ::sigaction(SIGHUP, &before, nullptr);
}

// The first signal is only noted; the second ends the process by its default action, so the exit
// is by SIGINT and never reaches `_Exit(0)`.
TEST(QuitSignalsDeathTest, ASecondSignalEndsAtOnce) {
  EXPECT_EXIT(
      {
        QuitSignals quit;
        quit.install();
        ::raise(SIGTERM);
        ::raise(SIGINT);
        std::_Exit(0);  // not reached
      },
      ::testing::KilledBySignal(SIGINT), "");
  // endBy gives the status of the signal's default action.
  EXPECT_EXIT(QuitSignals::endBy(SIGTERM), ::testing::KilledBySignal(SIGTERM), "");
}

TEST(RaiseChannel, AConnectionOfThisUserIsTheRequest) {
  testing::TempFolder dir;
  // The socket path is the given name with ".raise" added.
  const std::string path = raiseSocketPath(dir.str() + "/KOBRE_MUTEX_OBJECT");
  EXPECT_EQ(path, dir.str() + "/KOBRE_MUTEX_OBJECT.raise");
  EXPECT_FALSE(askToRaise(path)) << "nobody listens yet";
  {
    RaiseListener listener;
    ASSERT_TRUE(listener.listen(path)) << listener.error();
    struct stat st;
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    // Only the owner may read and write the socket.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(listener.takeRequests());
    // The connection itself is the request, and it makes the listener's descriptor readable.
    EXPECT_TRUE(askToRaise(path));
    EXPECT_TRUE(readable(listener.fd()));
    EXPECT_TRUE(listener.takeRequests());
    EXPECT_FALSE(listener.takeRequests()) << "each request is taken once";
  }
  // Leaving the scope destroys the listener, which removes the socket file.
  EXPECT_FALSE(std::filesystem::exists(path)) << "the socket goes with the listener";
  EXPECT_FALSE(askToRaise(path));
}

TEST(RaiseChannel, AStaleSocketIsReplacedAndAnythingElseIsLeftAlone) {
  testing::TempFolder dir;
  const std::string path = dir.str() + "/lock.raise";
  {
    // A copy that was killed leaves its socket behind.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    // Binding creates the socket file. Closing without unlinking leaves a socket with no listener
    // behind it.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  // No one accepts on the stale socket, so the request fails.
  EXPECT_FALSE(askToRaise(path));
  RaiseListener listener;
  // The listener replaces the stale socket file with its own.
  ASSERT_TRUE(listener.listen(path)) << listener.error();
  EXPECT_TRUE(askToRaise(path));
  EXPECT_TRUE(listener.takeRequests());

  const std::string plain = dir.str() + "/plain.raise";
  std::ofstream(plain) << "not a socket";
  RaiseListener other;
  // A regular file at the path makes `listen` fail, and the file is kept.
  EXPECT_FALSE(other.listen(plain));
  EXPECT_FALSE(other.error().empty());
  EXPECT_TRUE(std::filesystem::is_regular_file(plain));
  EXPECT_FALSE(askToRaise(plain));
  // A name too long for a socket address fails cleanly.
  EXPECT_FALSE(other.listen(dir.str() + "/" + std::string(200, 'x')));
  EXPECT_FALSE(askToRaise(dir.str() + "/" + std::string(200, 'x')));
}

}  // namespace
}  // namespace kobre::platform
