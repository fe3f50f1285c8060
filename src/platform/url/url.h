// A URL parsed by the WHATWG URL Standard's basic URL parser.
//
// The navigation policy decides on the parts of these URLs, so this parser
// must agree with the web engine on every host: it follows the Standard, not
// RFC 3986. Every getter returns the part as the Standard serialises it.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace murravine::url {

// Why an input is not a URL. The message is short and stable, e.g.
// "relative URL without a base" or "invalid domain character".
struct ParseError {
  std::string message;
};

enum class HostKind { none, empty, domain, ipv4, ipv6, opaque };

class Url {
 public:
  // Parses `input`, resolved against `base` when one is given. Any byte
  // string is accepted as input: bytes that are not valid UTF-8 read as
  // U+FFFD (one for each maximal ill-formed sequence, as the web engine
  // decodes them), so they end up as "%EF%BF%BD" in a path, query or
  // fragment and fail a domain. Time and memory are linear in the input.
  static std::expected<Url, ParseError> parse(std::string_view input,
                                              const Url* base = nullptr);

  // The whole serialisation (the Standard's href).
  const std::string& href() const { return serialization_; }

  // Scheme without the ":" ("https", "mailto"); always lower case.
  std::string_view scheme() const;
  std::string_view username() const;
  std::string_view password() const;

  HostKind host_kind() const { return host_kind_; }
  // The serialised host (IPv6 in brackets), or nothing when the URL has none.
  std::optional<std::string_view> host() const;
  // The port, or nothing when absent or the scheme's default.
  std::optional<std::uint16_t> port() const { return port_; }
  // The serialised path: "/a/b" for list paths, the opaque text otherwise.
  std::string_view path() const;
  bool has_opaque_path() const { return opaque_path_; }
  // Query without "?", or nothing when the URL has no query.
  std::optional<std::string_view> query() const;
  // Fragment without "#", or nothing when the URL has no fragment.
  std::optional<std::string_view> fragment() const;

  // The getters of the Standard's URL API ("https:", "?q", "#f", "" when absent).
  std::string protocol() const;
  std::string api_host() const;      // host and ":port" when there is a port
  std::string api_hostname() const;  // host or ""
  std::string api_port() const;      // port as decimal text or ""
  std::string api_pathname() const;
  std::string api_search() const;    // "" when the query is null or empty
  std::string api_hash() const;      // "" when the fragment is null or empty

  // Replaces the path (as the Standard's pathname setter does for URLs
  // without an opaque path) and leaves every other part alone.
  void set_path(std::string_view path);
  // Appends one name/value pair to the query through the
  // application/x-www-form-urlencoded serializer ("&" between pairs).
  void append_query_pair(std::string_view name, std::string_view value);

  friend bool operator==(const Url& a, const Url& b) {
    return a.serialization_ == b.serialization_;
  }

 private:
  Url() = default;
  // Writes serialization_ from the parts below.
  void rebuild();

  std::string serialization_;
  // The parts as they are serialised. path_ is the whole serialised path
  // ("/a/b", "" for an empty list, or the opaque text).
  std::string scheme_, username_, password_, host_, path_, query_, fragment_;
  std::optional<std::uint16_t> port_;
  HostKind host_kind_ = HostKind::none;
  bool opaque_path_ = false;
  bool has_query_ = false;
  bool has_fragment_ = false;

  friend class UrlBuilder;
};

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// application/x-www-form-urlencoded parsing: split on "&", skip empty
// pieces, split at the first "=", "+" to space, percent-decode, then decode
// UTF-8 with U+FFFD for invalid sequences.
FormPairs form_urlencoded_parse(std::string_view input);

// Serialises one name or value: ASCII letters, digits and "*-._" are kept,
// space becomes "+", every other byte "%XX" with upper-case hex digits.
std::string form_urlencoded_byte_serialize(std::string_view input);

// Serialises pairs as "name=value" joined by "&".
std::string form_urlencoded_serialize(const FormPairs& pairs);

}  // namespace murravine::url
