/*
 * Builds a server TLS context from a certificate and a key file, and replaces it once the files'
 * stamps differ from those of the last attempt. Load makes the first context or fails; after that,
 * Make compares stamps for each new socket, rebuilds if needed and passes the current context to
 * the Transport. MakeTlsContext returns a context only when the whole pair has loaded, so a failed
 * renewal never touches the one in use.
 */
#include "logger/web/tls_certificates.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "logger/core/report.h"

namespace tavrin_log {
namespace {

namespace ssl = boost::asio::ssl;

// OpenSSL's reason for the last failure, as one line.
std::string OpenSslReason(const char* what) {
  // The code is taken before the queue is cleared; clearing keeps this failure from being reported
  // as the reason for a later one.
  const unsigned long code = ERR_peek_last_error();
  ERR_clear_error();
  // OpenSSL compares a key with the certificate already loaded, so a mismatch can show up while
  // the key file is being loaded.
  if (ERR_GET_LIB(code) == ERR_LIB_X509 && ERR_GET_REASON(code) == X509_R_KEY_VALUES_MISMATCH)
    return "not the key of the certificate";
  const char* reason = code == 0 ? nullptr : ERR_reason_error_string(code);
  return std::string("not ") + what + " OpenSSL reads (" + (reason != nullptr ? reason : "no reason given") + ")";
}

// OpenSSL's result of loading a file; its reason when it failed.
bool Loaded(int result, const char* what, std::string& reason) {
  if (result == 1) return true;
  reason = OpenSslReason(what);
  return false;
}

// A file that cannot be opened is named with the system's reason, not OpenSSL's.
bool Readable(const std::string& path, std::string& reason) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) {
    reason = std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  // fopen can succeed on a directory, so the file type is tested first.
  if (!S_ISREG(status.st_mode)) {
    reason = "not a file";
    return false;
  }
  // stat needs no read permission on the file itself; only opening it shows whether it can be
  // read.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    reason = std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  std::fclose(file);
  return true;
}

void StampFile(const std::string& path, long long (&values)[5]) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) {
    // A missing file gets a stamp of its own, so its disappearance and its return both count as
    // changes.
    std::fill(std::begin(values), std::end(values), -1);
    return;
  }
  values[0] = static_cast<long long>(status.st_ino);
  values[1] = static_cast<long long>(status.st_size);
  values[2] = static_cast<long long>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  // The change time also shows a file whose size and modification time were kept the same.
  values[3] = static_cast<long long>(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
  values[4] = static_cast<long long>(status.st_dev);
}

}  // namespace

std::shared_ptr<ssl::context> MakeTlsContext(const TlsFiles& files, std::string& error) {
  auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
  SSL_CTX* native = context->native_handle();
  SSL_CTX_set_min_proto_version(native, files.min_version == TlsVersion::Tls13 ? TLS1_3_VERSION : TLS1_2_VERSION);
  SSL_CTX_set_options(native, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
  ERR_clear_error();
  std::string reason;
  // The certificate goes in before the key, so that loading the key has something to be compared
  // with.
  if (!Readable(files.cert_file, reason) ||
      !Loaded(SSL_CTX_use_certificate_chain_file(native, files.cert_file.c_str()), "a PEM certificate", reason)) {
    error = "cert_file " + files.cert_file + ": " + reason;
    return nullptr;
  }
  if (!Readable(files.key_file, reason) ||
      !Loaded(SSL_CTX_use_PrivateKey_file(native, files.key_file.c_str(), SSL_FILETYPE_PEM), "a PEM private key",
              reason)) {
    error = "key_file " + files.key_file + ": " + reason;
    return nullptr;
  }
  // A key of another type than the certificate can load without having been compared, so the
  // finished pair is checked as well.
  if (SSL_CTX_check_private_key(native) != 1) {
    error = "key_file " + files.key_file + ": not the key of the certificate " + files.cert_file;
    ERR_clear_error();
    return nullptr;
  }
  return context;
}

bool TlsCertificates::Stamp::operator==(const Stamp& other) const {
  // Compares the two rows of five as one run of ten values: the certificate's, then the key's.
  return std::equal(&values[0][0], &values[0][0] + 10, &other.values[0][0]);
}

TlsCertificates::Stamp TlsCertificates::StampNow() const {
  Stamp stamp;
  StampFile(files_.cert_file, stamp.values[0]);
  StampFile(files_.key_file, stamp.values[1]);
  return stamp;
}

std::unique_ptr<TlsCertificates> TlsCertificates::Load(const TlsFiles& files, std::string& error) {
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<TlsCertificates> certificates(new TlsCertificates(files));
  // Stamped before the files are read: a write during the load then differs from tried_ and is
  // picked up at the next connection.
  certificates->tried_ = certificates->StampNow();
  certificates->context_ = MakeTlsContext(files, error);
  if (!certificates->context_) return nullptr;
  return certificates;
}

void TlsCertificates::ReloadIfChanged() {
  const Stamp now = StampNow();
  if (now == tried_) return;
  // Set before the outcome is known, so a pair that fails is tried and reported once, not at each
  // connection. If a new certificate arrives before its key, the mismatch keeps the old context,
  // and the key's own write then changes the stamp and brings another try.
  tried_ = now;
  std::string error;
  if (auto renewed = MakeTlsContext(files_, error)) {
    // Transports made earlier hold their own reference to the old context, which lives until the
    // last of them is gone.
    context_ = std::move(renewed);
    Report("the renewed certificate " + files_.cert_file + " is served from now on");
  } else {
    Report("the renewed certificate does not load (" + error + "); the last good one is served");
  }
}

Transport TlsCertificates::Make(boost::asio::ip::tcp::socket socket) {
  ReloadIfChanged();
  return Transport(std::move(socket), context_);
}

}  // namespace tavrin_log
