// HTTP Basic logins checked against bcrypt hashes by the system's crypt_r. A check
// costs tens of milliseconds of a core, so it runs on a small pool of threads of
// its own with a bounded queue, never on the server's thread; a header that
// checked is remembered by a keyed hash of it (never the password itself), so the
// page's many requests and a scrape every few seconds cost one check. An unknown
// user costs a check as well, against another user's hash, so that the answer and
// its time are those of a wrong password.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "logger/web/login_check.h"

namespace tavrin_log {

class BasicLogins : public LoginCheck {
 public:
  // users: name and bcrypt hash.
  explicit BasicLogins(const std::vector<std::pair<std::string, std::string>>& users);
  ~BasicLogins() override { Stop(); }
  BasicLogins(const BasicLogins&) = delete;
  BasicLogins& operator=(const BasicLogins&) = delete;

  // Called on the server's thread only, which alone also touches the remembered headers.
  void Check(std::string_view authorization, boost::asio::any_io_executor back,
             std::function<void(Access)> done) override;
  void Stop() override;

 private:
  struct Job {
    std::string password;
    const std::string* hash;  // the user's, or for an unknown user the decoy
    bool known_user;
    std::string key;  // the header's keyed hash
    boost::asio::any_io_executor back;
    std::function<void(Access)> done;
  };

  std::string KeyOf(std::string_view authorization) const;
  void Remember(std::string key);
  void Work();
  static bool PasswordFits(const std::string& password, const std::string& hash);

  // Two checks at once take two cores at most; the checks waiting beyond this
  // many are answered 503 at once, so a flood of guesses costs bounded memory.
  static constexpr int kCheckers = 2;
  static constexpr std::size_t kQueueLimit = 32;
  // Headers remembered, the oldest forgotten first: far more than the clients a
  // logger has.
  static constexpr std::size_t kRememberedLimit = 256;

  std::map<std::string, std::string, std::less<>> users_;
  std::string decoy_;  // the costliest user's hash
  unsigned char secret_[32];
  std::unordered_set<std::string> remembered_;
  std::deque<std::string> remembered_order_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool ending_ = false;
  std::vector<std::thread> checkers_;
};

}  // namespace tavrin_log
