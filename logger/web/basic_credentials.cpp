/*
 * Takes a header apart in three steps: the scheme is matched in any letter case, the padding is
 * checked before decoding, and the decoded text is cut at its first colon. Both outputs are
 * written only after the last check, so a refused header leaves them untouched.
 */
#include "logger/web/basic_credentials.h"

#include <cctype>
#include <cstddef>

#include <openssl/evp.h>

namespace tavrin_log {
namespace {

bool StartsWithBasic(std::string_view header) {
  constexpr std::string_view kScheme = "basic ";
  if (header.size() < kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(header[i])) != kScheme[i]) return false;
  }
  return true;
}

}  // namespace

bool SplitCredentials(std::string_view header, std::string& user, std::string& password) {
  if (!StartsWithBasic(header)) return false;
  std::string_view encoded = header.substr(6);
  while (!encoded.empty() && encoded.front() == ' ') encoded.remove_prefix(1);
  while (!encoded.empty() && encoded.back() == ' ') encoded.remove_suffix(1);
  // Base64 comes in groups of four characters; the upper limit keeps the decoded buffer within
  // 3072 bytes.
  if (encoded.empty() || encoded.size() % 4 != 0 || encoded.size() > 4096) return false;
  // EVP_DecodeBlock takes '=' anywhere as zero bits: only up to two at the end pad.
  const std::size_t data_end = encoded.find_last_not_of('=') + 1;
  const std::size_t padding = encoded.size() - data_end;
  // For "YTo=" data_end is 3 and padding 1, so the 3 bytes decoded are cut to "a:". A text of '='
  // alone has data_end 0 and is refused here.
  if (padding > 2 || encoded.substr(0, data_end).find('=') != std::string_view::npos) return false;
  std::string decoded(encoded.size() / 4 * 3, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                     reinterpret_cast<const unsigned char*>(encoded.data()),
                                     static_cast<int>(encoded.size()));
  if (length < 0) return false;
  // EVP_DecodeBlock counts the padding's bytes as decoded.
  decoded.resize(static_cast<std::size_t>(length) - padding);
  const std::size_t colon = decoded.find(':');
  if (colon == std::string::npos) return false;
  user = decoded.substr(0, colon);
  // Later colons stay in the password: "a:b:c" gives "a" and "b:c".
  password = decoded.substr(colon + 1);
  return true;
}

}  // namespace tavrin_log
