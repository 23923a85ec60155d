#include "logger/web/basic_logins.h"

#include <crypt.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

#include <boost/asio/post.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include "logger/core/guarded.h"
#include "logger/web/basic_credentials.h"

namespace tavrin_log {
namespace {

// The checkers yield to the boards and the server under load: a flood of guesses
// must not delay a row or a stream.
constexpr int kCheckerNiceness = 10;

int CostOf(const std::string& hash) { return (hash[4] - '0') * 10 + (hash[5] - '0'); }

}  // namespace

BasicLogins::BasicLogins(const std::vector<std::pair<std::string, std::string>>& users) {
  for (const auto& [name, hash] : users) {
    users_[name] = hash;
    if (decoy_.empty() || CostOf(hash) > CostOf(decoy_)) decoy_ = hash;
  }
  if (RAND_bytes(secret_, sizeof secret_) != 1) throw std::runtime_error("no random bytes for the logins' key");
  // The checkers take no signals: they are made while the command line is read,
  // before the stop requests are caught, and a stop is for the thread that waits for it.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  for (int i = 0; i < kCheckers; ++i) checkers_.emplace_back([this] { Work(); });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// The checks waiting are dropped with their callbacks, on the calling thread.
void BasicLogins::Stop() {
  std::deque<Job> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
    dropped.swap(queue_);
  }
  wake_.notify_all();
  for (std::thread& checker : checkers_) checker.join();
  checkers_.clear();
}

std::string BasicLogins::KeyOf(std::string_view authorization) const {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  HMAC(EVP_sha256(), secret_, sizeof secret_, reinterpret_cast<const unsigned char*>(authorization.data()),
       authorization.size(), digest, &size);
  return std::string(reinterpret_cast<const char*>(digest), size);
}

void BasicLogins::Check(std::string_view authorization, boost::asio::any_io_executor back,
                        std::function<void(Access)> done) {
  std::string user;
  std::string password;
  if (!SplitCredentials(authorization, user, password)) return done(Access::Refused);
  std::string key = KeyOf(authorization);
  if (remembered_.count(key) != 0) return done(Access::Allowed);
  const auto found = users_.find(user);
  const bool known = found != users_.end();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.size() >= kQueueLimit) return done(Access::Busy);
    queue_.push_back(Job{std::move(password), known ? &found->second : &decoy_, known, std::move(key),
                         std::move(back), std::move(done)});
  }
  wake_.notify_one();
}

void BasicLogins::Remember(std::string key) {
  if (remembered_.count(key) != 0) return;
  if (remembered_order_.size() >= kRememberedLimit) {
    remembered_.erase(remembered_order_.front());
    remembered_order_.pop_front();
  }
  remembered_.insert(key);
  remembered_order_.push_back(std::move(key));
}

bool BasicLogins::PasswordFits(const std::string& password, const std::string& hash) {
  auto data = std::make_unique<crypt_data>();
  const char* result = crypt_r(password.c_str(), hash.c_str(), data.get());
  const bool fits = result != nullptr && std::string_view(result).size() == hash.size() &&
                    CRYPTO_memcmp(result, hash.data(), hash.size()) == 0;
  OPENSSL_cleanse(data.get(), sizeof(crypt_data));
  return fits;
}

void BasicLogins::Work() {
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kCheckerNiceness);
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return ending_ || !queue_.empty(); });
      if (ending_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    // The verdict goes back to the server's thread even after a fault: the
    // session it answers belongs there, and must not end on this thread.
    bool fits = false;
    RunGuarded(
        "web server", [&] { fits = PasswordFits(job.password, *job.hash) && job.known_user; },
        "the login is refused");
    OPENSSL_cleanse(job.password.data(), job.password.size());
    RunGuarded("web server", [&] {
      boost::asio::post(job.back, [this, fits, key = std::move(job.key), done = std::move(job.done)]() mutable {
        if (fits) Remember(std::move(key));
        done(fits ? Access::Allowed : Access::Refused);
      });
    });
  }
}

}  // namespace tavrin_log
