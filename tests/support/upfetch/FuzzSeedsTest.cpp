// Writes the seed corpus of the updater's HTTP reply fuzz target (run on
// purpose with --gtest_also_run_disabled_tests --gtest_filter='*FuzzSeeds*').
// Each seed is one byte choosing the piece size, then the reply.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kobre::upfetch {
namespace {

void put(const std::string& name, char pieceSize, const std::string& reply) {
  const auto dir = std::filesystem::path(KOBRE_SOURCE_DIR) / "tests/fuzz/corpus/fuzz_upfetchreply";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary | std::ios::trunc) << pieceSize << reply;
}

TEST(UpfetchFuzzSeeds, DISABLED_Write) {
  put("info", '\x00',
      "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nsucceeded\tMk\tSw\t1.1\tup.sh\r\n");
  put("info-sjis", '\x07',
      "HTTP/1.1 200 OK\r\n\r\nsucceeded\t\tMk\tSw\t1.1\x81\x60\xCD\xDE\t\x83\x5C.exe");
  put("redirect", '\x10',
      "HTTP/1.1 302 Moved Temporarily\r\nServer: nginx\r\nContent-Type: text/html\r\n"
      "Content-Length: 145\r\nConnection: close\r\nLocation: http://127.0.0.1/moved/up.sh\r\n\r\n"
      "<html>\r\n<head><title>302 Found</title></head>\r\n<body>\r\n<center><h1>302 Found</h1>"
      "</center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n");
  put("chunked", '\x03',
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3e8\r\n#!/bin/sh\n" +
          std::string(990, '#') + "\r\n0\r\n\r\n");
  put("huge-length", '\x00', "HTTP/1.0 200 OK\r\nContent-Length: 10000000000\r\n\r\nxx");
  put("ranged", '\x01', "HTTP/1.1 206 Partial Content\r\ncontent-length:\t3\r\n\r\nxyz");
  put("endless-line", '\x00', "HTTP/1.0 200 OK\r\nX-Slow: " + std::string(3000, 'a'));
  put("bare-lf", '\x02', "HTTP/1.0 404 Not Found\nX: y\n\nnot here");
}

}  // namespace
}  // namespace kobre::upfetch
