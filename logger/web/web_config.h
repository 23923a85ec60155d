// The file of --web-config: TLS and logins in the form Prometheus' exporters read
// (their web configuration), of which the keys that apply here:
//   tls_server_config: {cert_file, key_file, min_version: TLS12 | TLS13}
//   basic_auth_users: {NAME: BCRYPT_HASH, ...}
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavrin_log {

enum class TlsVersion { Tls12, Tls13 };

struct TlsFiles {
  std::string cert_file;  // PEM, the chain after the server's own; as a path from the working folder
  std::string key_file;   // PEM
  TlsVersion min_version = TlsVersion::Tls12;
};

struct WebConfig {
  std::optional<TlsFiles> tls;
  std::vector<std::pair<std::string, std::string>> users;  // name, bcrypt hash
};

// False with a message naming the file and the key at fault. Reads the file only:
// whether the certificate and key load is for the TLS part to tell.
bool ReadWebConfig(const std::string& path, WebConfig& config, std::string& error);

// $2a$, $2b$ or $2y$, a cost of 04 to 31, and 53 characters of salt and hash.
bool IsBcryptHash(const std::string& hash);

}  // namespace tavrin_log
