// The logins' check apart from the sockets: headers that are no login refused at
// once, a right one allowed and then remembered, a wrong password and an unknown
// user refused alike, and the bound on the checks waiting.
#include "logger/web/basic_logins.h"

#include <crypt.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core/detail/base64.hpp>

namespace tavrin_log {
namespace {

std::string Hash(const char* password, unsigned long cost) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  EXPECT_NE(crypt_gensalt_rn("$2b$", cost, nullptr, 0, salt, sizeof salt), nullptr);
  crypt_data data{};
  return crypt_r(password, salt, &data);
}

std::string Basic(const std::string& credentials) {
  std::string encoded(boost::beast::detail::base64::encoded_size(credentials.size()), '\0');
  encoded.resize(boost::beast::detail::base64::encode(encoded.data(), credentials.data(), credentials.size()));
  return "Basic " + encoded;
}

class BasicLoginsTest : public testing::Test {
 protected:
  // The verdict given before Check returns, if any (a later one is left unread).
  std::optional<Access> CheckAtOnce(BasicLogins& logins, const std::string& header) {
    auto verdict = std::make_shared<std::optional<Access>>();
    logins.Check(header, io_.get_executor(), [verdict](Access access) { *verdict = access; });
    return *verdict;
  }

  // The verdict once the checkers are through; a failure when none comes.
  Access CheckThrough(BasicLogins& logins, const std::string& header) {
    auto verdict = std::make_shared<std::optional<Access>>();
    logins.Check(header, io_.get_executor(), [verdict](Access access) { *verdict = access; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!*verdict && std::chrono::steady_clock::now() < deadline) {
      io_.run_one_for(std::chrono::seconds(5));
      io_.restart();
    }
    if (!*verdict) ADD_FAILURE() << "no verdict within 30 s for " << header;
    return verdict->value_or(Access::Busy);
  }

  boost::asio::io_context io_;
};

TEST_F(BasicLoginsTest, HeadersThatAreNoLoginAreRefusedAtOnce) {
  BasicLogins logins({{"alice", Hash("secret", 4)}});
  for (const std::string header :
       {"", "Bearer abc", "Basic", "Basic ", "Basic !!!!", "Basic YWxpY2U=", "Basic YWxpY2U6c2VjcmV0=",
        "Digest username=\"alice\"", "Basic ====", "Basic A===", "Basic AA=A", "Basic YW==YWxp"}) {
    EXPECT_EQ(CheckAtOnce(logins, header), Access::Refused) << header;
  }
}

TEST_F(BasicLoginsTest, ARightLoginIsAllowedAndThenRemembered) {
  BasicLogins logins({{"alice", Hash("secret", 4)}, {"bob", Hash("pa:ss", 4)}});
  const std::string alice = Basic("alice:secret");
  EXPECT_EQ(CheckAtOnce(logins, alice), std::nullopt) << "the first check is the checkers'";
  EXPECT_EQ(CheckThrough(logins, alice), Access::Allowed);
  EXPECT_EQ(CheckAtOnce(logins, alice), Access::Allowed) << "remembered";
  EXPECT_EQ(CheckAtOnce(logins, "basic  " + alice.substr(6) + " "), std::nullopt) << "another header text";
  EXPECT_EQ(CheckThrough(logins, Basic("bob:pa:ss")), Access::Allowed) << "a password may hold a colon";
}

TEST_F(BasicLoginsTest, AWrongPasswordAndAnUnknownUserAreRefusedAlike) {
  BasicLogins logins({{"alice", Hash("secret", 4)}});
  for (const std::string credentials : {"alice:wrong", "alice:", "mallory:secret", "Alice:secret", ":secret"}) {
    EXPECT_EQ(CheckAtOnce(logins, Basic(credentials)), std::nullopt) << credentials << " is checked";
    EXPECT_EQ(CheckThrough(logins, Basic(credentials)), Access::Refused) << credentials;
  }
  EXPECT_EQ(CheckAtOnce(logins, Basic("alice:wrong")), std::nullopt) << "a refusal is not remembered";
}

TEST_F(BasicLoginsTest, ChecksPastTheBoundAreBusy) {
  BasicLogins logins({{"alice", Hash("secret", 10)}});
  int busy = 0;
  for (int i = 0; i < 40; ++i) busy += CheckAtOnce(logins, Basic("alice:guess" + std::to_string(i))) == Access::Busy;
  // 32 wait, and the two checkers may have taken one each meanwhile.
  EXPECT_GE(busy, 6);
  EXPECT_LE(busy, 8);
  logins.Stop();  // the waiting ones dropped, not checked
}

}  // namespace
}  // namespace tavrin_log
