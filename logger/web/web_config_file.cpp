/*
 * Reads the web configuration with yaml-cpp and checks it strictly: an unknown key, a wrong type
 * or a malformed hash ends the reading. The helpers throw ConfigFault at the first fault, and
 * ReadWebConfig turns that, or an exception of the YAML library, into one message that starts with
 * the file's path. Certificate and key files are only named here, not opened.
 */
#include "logger/web/web_config.h"

#include <set>

#include <yaml-cpp/yaml.h>

namespace tavrin_log {
namespace {

// A fault in the file, named by its key ("tls_server_config.cert_file").
struct ConfigFault {
  std::string key;
  std::string problem;
};

// A misspelt key would otherwise be passed over and leave its setting at the default. The prefix
// where makes the message name the full key, as in "tls_server_config.cert_fil".
void RefuseUnknownKeys(const YAML::Node& map, const std::set<std::string>& known, const std::string& where) {
  for (const auto& entry : map) {
    const std::string key = entry.first.Scalar();
    if (known.count(key) == 0) throw ConfigFault{where + key, "not a key the logger knows"};
  }
}

YAML::Node MapAt(const YAML::Node& node, const std::string& key) {
  if (!node.IsMap()) throw ConfigFault{key, "must be a mapping of keys to values"};
  return node;
}

// Looks up name but reports key, the full dotted path. A key with nothing after it counts as
// missing, and an empty string is refused as well.
std::string TextAt(const YAML::Node& parent, const std::string& name, const std::string& key) {
  const YAML::Node node = parent[name];
  if (!node || node.IsNull()) throw ConfigFault{key, "is missing"};
  if (!node.IsScalar() || node.Scalar().empty()) throw ConfigFault{key, "must be a text"};
  return node.Scalar();
}

// Relative paths are relative to the configuration file's folder, as the exporters take them.
std::string BesideFile(const std::string& config_path, const std::string& path) {
  // With the configuration at conf/web.yml, "cert.pem" becomes "conf/cert.pem" and "/etc/cert.pem"
  // stays. A configuration path without a slash lies in the working folder, so the path is already
  // right.
  if (!path.empty() && path.front() == '/') return path;
  const std::size_t slash = config_path.find_last_of('/');
  return slash == std::string::npos ? path : config_path.substr(0, slash + 1) + path;
}

TlsFiles ReadTls(const YAML::Node& node, const std::string& config_path) {
  const std::string where = "tls_server_config.";
  MapAt(node, "tls_server_config");
  RefuseUnknownKeys(node, {"cert_file", "key_file", "min_version"}, where);
  TlsFiles files;
  files.cert_file = BesideFile(config_path, TextAt(node, "cert_file", where + "cert_file"));
  files.key_file = BesideFile(config_path, TextAt(node, "key_file", where + "key_file"));
  // Absent, the version stays at the TLS 1.2 default of TlsFiles. Present but empty, it is a fault
  // from TextAt.
  if (node["min_version"]) {
    const std::string version = TextAt(node, "min_version", where + "min_version");
    if (version == "TLS13") {
      files.min_version = TlsVersion::Tls13;
    } else if (version != "TLS12") {
      throw ConfigFault{where + "min_version",
                        "'" + version + "' is not TLS12 or TLS13 (older versions are not served)"};
    }
  }
  return files;
}

std::vector<std::pair<std::string, std::string>> ReadUsers(const YAML::Node& node) {
  MapAt(node, "basic_auth_users");
  std::vector<std::pair<std::string, std::string>> users;
  for (const auto& entry : node) {
    const std::string name = entry.first.Scalar();
    const std::string key = "basic_auth_users." + name;
    // Basic authentication sends NAME:PASSWORD and splits it at the first colon, so a name holding
    // one could never log in.
    if (name.empty() || name.find(':') != std::string::npos)
      throw ConfigFault{key, "a user's name must not be empty nor hold a colon"};
    if (!entry.second.IsScalar() || !IsBcryptHash(entry.second.Scalar()))
      throw ConfigFault{key, "not a bcrypt hash ($2a$, $2b$ or $2y$, as htpasswd -nBC 10 NAME prints)"};
    users.emplace_back(name, entry.second.Scalar());
  }
  return users;
}

}  // namespace

bool IsBcryptHash(const std::string& hash) {
  // 60 is the 7 characters of "$2b$10$" and the 53 after them. The size is tested first, which
  // makes the fixed indexes here and below valid.
  if (hash.size() != 60 || hash.compare(0, 2, "$2") != 0 || (hash[2] != 'a' && hash[2] != 'b' && hash[2] != 'y') ||
      hash[3] != '$' || hash[6] != '$')
    return false;
  // For "$2b$10$" this gives 1 * 10 + 0 = 10. The number means something only once the next line
  // has found both characters to be digits.
  const int cost = (hash[4] - '0') * 10 + (hash[5] - '0');
  if (hash[4] < '0' || hash[4] > '9' || hash[5] < '0' || hash[5] > '9' || cost < 4 || cost > 31) return false;
  for (std::size_t i = 7; i < hash.size(); ++i) {
    const char c = hash[i];
    const bool base64 =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '/';
    if (!base64) return false;
  }
  return true;
}

bool ReadWebConfig(const std::string& path, WebConfig& config, std::string& error) {
  try {
    const YAML::Node root = YAML::LoadFile(path);
    if (!root || root.IsNull()) return true;  // an empty file: plain HTTP, no logins
    MapAt(root, "the file");
    RefuseUnknownKeys(root, {"tls_server_config", "basic_auth_users"}, "");
    // Assigned as soon as it is read, so a later fault among the users returns false with
    // config.tls already set; callers must go by the result. A section named but left empty is
    // refused by MapAt, not skipped.
    if (root["tls_server_config"]) config.tls = ReadTls(root["tls_server_config"], path);
    if (root["basic_auth_users"]) config.users = ReadUsers(root["basic_auth_users"]);
    return true;
  } catch (const ConfigFault& fault) {
    // ConfigFault is no YAML exception and needs its own handler. BadFile derives from
    // YAML::Exception, so it must stay ahead of the general one or an unreadable file would be
    // reported as bad YAML.
    error = path + ": " + fault.key + ": " + fault.problem;
  } catch (const YAML::BadFile&) {
    error = path + ": cannot be read";
  } catch (const YAML::Exception& yaml) {
    error = path + ": not YAML the logger reads: " + yaml.what();
  }
  return false;
}

}  // namespace tavrin_log
