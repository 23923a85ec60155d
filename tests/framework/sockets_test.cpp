/*
 * Checks that AfxSocketInit starts Winsock 2.2 and that a TCP socket can then be created. The
 * Winsock 2 header comes first because windows.h may otherwise bring in the older, conflicting
 * one.
 */
#include <winsock2.h>

#include <gtest/gtest.h>

#include "framework/sockets.h"

namespace {

TEST(AfxSocketInit, MakesSocketsUsable) {
  WSADATA data = {};
  ASSERT_TRUE(AfxSocketInit(&data));
  EXPECT_EQ(MAKEWORD(2, 2), data.wVersion);
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  EXPECT_NE(INVALID_SOCKET, s);
  closesocket(s);
}

}  // namespace
