/*
 * Parses URL text, optionally against a base URL, with a byte-driven state machine that fills a
 * Record, where the path is a list of segments unless it is opaque. UrlBuilder converts a Record
 * into Url's flat fields, whose path is serialised, and back again; rebuild then derives the full
 * serialisation. Url::parse converts any base to a Record, cleans the input and runs the machine
 * from the scheme start. set_path converts the Url back to a Record, clears the path and reruns
 * the machine from the path start state alone.
 */
#include "platform/url/url.h"

#include <algorithm>
#include <cstddef>

#include "platform/url/host.h"
#include "platform/url/percent_encode.h"

namespace murravine::url {

using detail::EncodeSet;

namespace {

// std::unexpected<ParseError> converts to std::expected<T, ParseError> for any T, so every state
// can return this value directly.
std::unexpected<ParseError> fail(const char* message) {
  return std::unexpected(ParseError{message});
}

// A URL as the parser works on it: the path as a list of segments.
struct Record {
  // The parse fills opaque when opaque_path is set and fills path otherwise.
  std::string scheme, username, password;
  HostKind host_kind = HostKind::none;
  std::string host;
  std::optional<std::uint16_t> port;
  bool opaque_path = false;
  std::string opaque;              // the path when opaque_path
  std::vector<std::string> path;   // the segments otherwise
  std::optional<std::string> query, fragment;

  bool has_host() const { return host_kind != HostKind::none; }
};

// The schemes whose URLs always have a host and use "\" like "/".
std::optional<std::optional<std::uint16_t>> special_default_port(
    std::string_view scheme) {
  // The outer optional being empty means the scheme is not special. An engaged outer optional
  // holding nothing means the scheme is special but has no default port: "file" gives that, while
  // "gopher" gives nullopt.
  if (scheme == "http" || scheme == "ws") return std::uint16_t{80};
  if (scheme == "https" || scheme == "wss") return std::uint16_t{443};
  if (scheme == "ftp") return std::uint16_t{21};
  if (scheme == "file") return std::optional<std::uint16_t>{};
  return std::nullopt;
}

bool is_special(std::string_view scheme) {
  return special_default_port(scheme).has_value();
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  auto d = special_default_port(scheme);
  // Flattens the two levels, so both non-special schemes and "file" give no port.
  return d ? *d : std::nullopt;
}

// Covers NUL through space, 0x00 to 0x20.
bool is_c0_control_or_space(unsigned char c) { return c <= 0x20; }

bool is_windows_drive_letter(std::string_view s) {
  // Accepts both "C:" and "c|"; the normalised form below requires the colon.
  return s.size() == 2 && detail::is_ascii_alpha(s[0]) &&
         (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  // A drive letter counts only when a delimiter or the end follows it: "C:/x" and "C:" qualify,
  // "C:x" does not.
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool iequals_ascii(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return detail::ascii_lower(x) == detail::ascii_lower(y);
         });
}

bool is_single_dot_segment(std::string_view s) {
  // Dots are never escaped by the path set, but a typed "%2e" stays as it is, so the escaped
  // spellings must match too.
  return s == "." || iequals_ascii(s, "%2e");
}

bool is_double_dot_segment(std::string_view s) {
  return s == ".." || iequals_ascii(s, ".%2e") || iequals_ascii(s, "%2e.") ||
         iequals_ascii(s, "%2e%2e");
}

void shorten_path(Record& url) {
  if (url.scheme == "file" && url.path.size() == 1 &&
      is_normalized_windows_drive_letter(url.path[0])) {
    return;
  }
  if (!url.path.empty()) url.path.pop_back();
}

// A relative reference keeps the base's credentials, host and port.
void copy_authority(Record& url, const Record& base) {
  url.username = base.username;
  url.password = base.password;
  url.host_kind = base.host_kind;
  url.host = base.host;
  url.port = base.port;
}

enum class State {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// c holds a byte from 0 to 255, so -1 cannot collide with any input byte.
constexpr int kEof = -1;

// Removes every tab and newline; with `trim`, also the leading and trailing
// C0 controls and spaces. Invalid UTF-8 is repaired first.
std::string prepare_input(std::string_view raw, bool trim) {
  std::string repaired;
  std::string_view input = raw;
  // Repair comes first, so the trimming and filtering below and the parser see only valid UTF-8.
  if (!detail::is_valid_utf8(raw)) {
    repaired = detail::repair_utf8(raw);
    input = repaired;
  }
  // Trimming touches only the two ends, and it happens before tabs and newlines are dropped.
  if (trim) {
    while (!input.empty() &&
           is_c0_control_or_space(static_cast<unsigned char>(input.front())))
      input.remove_prefix(1);
    while (!input.empty() &&
           is_c0_control_or_space(static_cast<unsigned char>(input.back())))
      input.remove_suffix(1);
  }
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

// The state machine. `url` starts empty, or holds the URL being changed
// when `state_override` is given (only the path start state is used so).
std::expected<void, ParseError> run_parser(const std::string& input,
                                           const Record* base, Record& url,
                                           std::optional<State> state_override) {
  // pointer is a byte index. The for statement increments it after every state, so a state that
  // wants the same byte handled by the next state steps back with --pointer. At the end the break
  // runs only once pointer >= n after a state, and a state that steps back at the end lets the
  // next state see kEof as well.
  State state = state_override.value_or(State::scheme_start);
  std::string buffer;
  bool at_sign_seen = false, inside_brackets = false,
       password_token_seen = false;
  std::uint32_t port_value = 0;
  bool port_digits = false;
  const auto n = static_cast<std::ptrdiff_t>(input.size());
  const bool has_override = state_override.has_value();

  for (std::ptrdiff_t pointer = 0;; ++pointer) {
    const int c = pointer < n ? static_cast<unsigned char>(input[pointer]) : kEof;
    // The input after the current code point.
    auto remaining = [&]() -> std::string_view {
      // At the end, pointer equals n, so both views are empty there.
      return pointer + 1 <= n ? std::string_view(input).substr(pointer + 1)
                              : std::string_view();
    };
    // The input from the current code point on.
    auto from_pointer = [&]() -> std::string_view {
      return pointer <= n ? std::string_view(input).substr(pointer)
                          : std::string_view();
    };
    // Computed again each round because the scheme state sets url.scheme mid-loop.
    const bool special = is_special(url.scheme);

    switch (state) {
      case State::scheme_start:
        if (c != kEof && detail::is_ascii_alpha(static_cast<unsigned char>(c))) {
          buffer.push_back(static_cast<char>(detail::ascii_lower(c)));
          state = State::scheme;
        } else if (!has_override) {
          state = State::no_scheme;
          --pointer;
        } else {
          return fail("invalid scheme");
        }
        break;

      case State::scheme:
        if (c != kEof && (detail::is_ascii_alpha(static_cast<unsigned char>(c)) ||
                          detail::is_ascii_digit(static_cast<unsigned char>(c)) ||
                          c == '+' || c == '-' || c == '.')) {
          buffer.push_back(static_cast<char>(detail::ascii_lower(c)));
        } else if (c == ':') {
          url.scheme = std::move(buffer);
          buffer.clear();
          if (url.scheme == "file") {
            state = State::file;
          } else if (is_special(url.scheme) && base != nullptr &&
                     base->scheme == url.scheme) {
            state = State::special_relative_or_authority;
          } else if (is_special(url.scheme)) {
            state = State::special_authority_slashes;
          } else if (!remaining().empty() && remaining().front() == '/') {
            state = State::path_or_authority;
            ++pointer;
          } else {
            url.opaque_path = true;
            url.opaque.clear();
            state = State::opaque_path;
          }
        } else if (!has_override) {
          // Not a scheme after all: start over as a scheme-less input.
          buffer.clear();
          state = State::no_scheme;
          // The for increments this to 0, so a run such as "ab cd", with no ':', is read again
          // from its first byte.
          pointer = -1;
        } else {
          return fail("invalid scheme");
        }
        break;

      case State::no_scheme:
        // A base with an opaque path accepts only a fragment-only input such as "#x". That input
        // keeps the base's scheme, path and query.
        if (base == nullptr || (base->opaque_path && c != '#')) {
          return fail("relative URL without a base");
        } else if (base->opaque_path && c == '#') {
          url.scheme = base->scheme;
          url.opaque_path = true;
          url.opaque = base->opaque;
          url.query = base->query;
          url.fragment = std::string();
          state = State::fragment;
        } else if (base->scheme != "file") {
          state = State::relative;
          --pointer;
        } else {
          state = State::file;
          --pointer;
        }
        break;

      case State::special_relative_or_authority:
        if (c == '/' && !remaining().empty() && remaining().front() == '/') {
          state = State::special_authority_ignore_slashes;
          ++pointer;
        } else {
          state = State::relative;
          --pointer;
        }
        break;

      case State::path_or_authority:
        if (c == '/') {
          state = State::authority;
        } else {
          state = State::path;
          --pointer;
        }
        break;

      case State::relative:
        // Input other than a slash copies the base's authority, path and query. A '?' replaces the
        // query, a '#' keeps it, and any other byte drops the query and the last path segment
        // before reading the path. At the end everything copied is kept.
        url.scheme = base->scheme;
        if (c == '/') {
          state = State::relative_slash;
        } else if (is_special(url.scheme) && c == '\\') {
          state = State::relative_slash;
        } else {
          copy_authority(url, *base);
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query = std::string();
            state = State::query;
          } else if (c == '#') {
            url.fragment = std::string();
            state = State::fragment;
          } else if (c != kEof) {
            url.query.reset();
            shorten_path(url);
            state = State::path;
            --pointer;
          }
        }
        break;

      case State::relative_slash:
        if (special && (c == '/' || c == '\\')) {
          state = State::special_authority_ignore_slashes;
        } else if (c == '/') {
          state = State::authority;
        } else {
          // "/p" keeps the base's authority; the path stays empty because only the copy above ever
          // fills it, so the base path is replaced.
          copy_authority(url, *base);
          state = State::path;
          --pointer;
        }
        break;

      case State::special_authority_slashes:
        // Missing slashes are tolerated: "http:h" with no base still reads "h" as the authority.
        if (c == '/' && !remaining().empty() && remaining().front() == '/') {
          state = State::special_authority_ignore_slashes;
          ++pointer;
        } else {
          state = State::special_authority_ignore_slashes;
          --pointer;
        }
        break;

      case State::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          state = State::authority;
          --pointer;
        }
        break;

      case State::authority:
        if (c == '@') {
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char b : buffer) {
            // Only the first ':' splits the username from the password; any later ':' is escaped.
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            detail::percent_encode_append(
                password_token_seen ? url.password : url.username,
                std::string_view(&b, 1), EncodeSet::userinfo);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' ||
                   (special && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return fail("missing host");
          // Read the host again from where it began.
          pointer -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::host;
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::host:
        // The bracket flag keeps the colons of an IPv6 address from being taken as the port
        // separator.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return fail("missing host");
          auto host = detail::parse_host(buffer, !special);
          if (!host) return std::unexpected(host.error());
          url.host_kind = host->kind;
          url.host = std::move(host->serialized);
          buffer.clear();
          state = State::port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' ||
                   (special && c == '\\')) {
          --pointer;
          if (special && buffer.empty()) return fail("missing host");
          auto host = detail::parse_host(buffer, !special);
          if (!host) return std::unexpected(host.error());
          url.host_kind = host->kind;
          url.host = std::move(host->serialized);
          buffer.clear();
          state = State::path_start;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::port:
        if (c != kEof && detail::is_ascii_digit(static_cast<unsigned char>(c))) {
          // Leading zeros may be many; anything above 65535 fails at once.
          port_value = port_value * 10 + static_cast<std::uint32_t>(c - '0');
          port_digits = true;
          if (port_value > 65535) return fail("invalid port");
        } else if (c == kEof || c == '/' || c == '?' || c == '#' ||
                   (special && c == '\\')) {
          if (port_digits) {
            const auto port = static_cast<std::uint16_t>(port_value);
            if (default_port(url.scheme) == port) {
              url.port.reset();
            } else {
              url.port = port;
            }
          }
          state = State::path_start;
          --pointer;
        } else {
          return fail("invalid port");
        }
        break;

      case State::file:
        url.scheme = "file";
        url.host_kind = HostKind::empty;
        url.host.clear();
        if (c == '/' || c == '\\') {
          state = State::file_slash;
        } else if (base != nullptr && base->scheme == "file") {
          url.host_kind = base->host_kind;
          url.host = base->host;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query = std::string();
            state = State::query;
          } else if (c == '#') {
            url.fragment = std::string();
            state = State::fragment;
          } else if (c != kEof) {
            url.query.reset();
            if (!starts_with_windows_drive_letter(from_pointer())) {
              shorten_path(url);
            } else {
              url.path.clear();
            }
            state = State::path;
            --pointer;
          }
        } else {
          state = State::path;
          --pointer;
        }
        break;

      case State::file_slash:
        if (c == '/' || c == '\\') {
          state = State::file_host;
        } else {
          if (base != nullptr && base->scheme == "file") {
            url.host_kind = base->host_kind;
            url.host = base->host;
            if (!starts_with_windows_drive_letter(from_pointer()) &&
                !base->path.empty() &&
                is_normalized_windows_drive_letter(base->path[0])) {
              url.path.push_back(base->path[0]);
            }
          }
          state = State::path;
          --pointer;
        }
        break;

      case State::file_host:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer;
          // The buffer is not cleared here. The path state then pushes "C:" as the first segment,
          // after turning a '|' into ':'.
          if (!has_override && is_windows_drive_letter(buffer)) {
            // "file://C:/x": the drive letter is the first path segment,
            // and the buffer carries it into the path state.
            state = State::path;
          } else if (buffer.empty()) {
            url.host_kind = HostKind::empty;
            url.host.clear();
            state = State::path_start;
          } else {
            auto host = detail::parse_host(buffer, !special);
            if (!host) return std::unexpected(host.error());
            if (host->serialized == "localhost") {
              url.host_kind = HostKind::empty;
              url.host.clear();
            } else {
              url.host_kind = host->kind;
              url.host = std::move(host->serialized);
            }
            buffer.clear();
            state = State::path_start;
          }
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::path_start:
        // Special schemes swallow one leading '/' or '\'; any other byte is stepped back to be the
        // start of the first segment.
        if (special) {
          state = State::path;
          if (c != '/' && c != '\\') --pointer;
        } else if (!has_override && c == '?') {
          url.query = std::string();
          state = State::query;
        } else if (!has_override && c == '#') {
          url.fragment = std::string();
          state = State::fragment;
        } else if (c != kEof) {
          state = State::path;
          if (c != '/') --pointer;
        } else if (has_override && !url.has_host()) {
          url.path.emplace_back();
        }
        break;

      case State::path:
        // Under an override, '?' and '#' do not end the path, so set_path escapes them into the
        // segment through the path set.
        if (c == kEof || c == '/' || (special && c == '\\') ||
            (!has_override && (c == '?' || c == '#'))) {
          const bool slash = c == '/' || (special && c == '\\');
          // A ".." pops the last segment, and when no slash follows it leaves an empty final
          // segment: "/a/b/.." gives "/a/". A single "." not followed by a slash does the same, so
          // "/a/." gives "/a/". Empty segments from "a//b" are kept.
          if (is_double_dot_segment(buffer)) {
            shorten_path(url);
            if (!slash) url.path.emplace_back();
          } else if (is_single_dot_segment(buffer) && !slash) {
            url.path.emplace_back();
          } else if (!is_single_dot_segment(buffer)) {
            if (url.scheme == "file" && url.path.empty() &&
                is_windows_drive_letter(buffer)) {
              // Normalises "C|" to "C:" only as the first segment of a file URL.
              buffer[1] = ':';
            }
            url.path.push_back(std::move(buffer));
          }
          buffer.clear();
          if (c == '?') {
            url.query = std::string();
            state = State::query;
          } else if (c == '#') {
            url.fragment = std::string();
            state = State::fragment;
          }
        } else {
          // Bytes are escaped one at a time, and '%' is not in the path set, so a typed "%2e"
          // reaches the dot-segment checks unchanged.
          const char b = static_cast<char>(c);
          detail::percent_encode_append(buffer, std::string_view(&b, 1),
                                        EncodeSet::path);
        }
        break;

      case State::opaque_path:
        if (c == '?') {
          url.query = std::string();
          state = State::query;
        } else if (c == '#') {
          url.fragment = std::string();
          state = State::fragment;
        } else if (c == ' ') {
          // A space just before the query or fragment is escaped so that
          // it survives being serialised and parsed again.
          const std::string_view rest = remaining();
          if (!rest.empty() && (rest.front() == '?' || rest.front() == '#')) {
            url.opaque += "%20";
          } else {
            url.opaque.push_back(' ');
          }
        } else if (c != kEof) {
          const char b = static_cast<char>(c);
          // Only C0 controls, DEL and non-ASCII bytes are escaped in an opaque path.
          detail::percent_encode_append(url.opaque, std::string_view(&b, 1),
                                        EncodeSet::c0_control);
        }
        break;

      case State::query:
        if ((!has_override && c == '#') || c == kEof) {
          // Query bytes are buffered raw and escaped all at once when '#' or the end arrives.
          // Special schemes use special_query, which also escapes the single quote. The query was
          // engaged when this state was entered.
          detail::percent_encode_append(
              *url.query, buffer,
              special ? EncodeSet::special_query : EncodeSet::query);
          buffer.clear();
          if (c == '#') {
            url.fragment = std::string();
            state = State::fragment;
          }
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::fragment:
        if (c != kEof) {
          const char b = static_cast<char>(c);
          detail::percent_encode_append(*url.fragment, std::string_view(&b, 1),
                                        EncodeSet::fragment);
        }
        break;
    }

    // Ends the loop once a state has handled the end without stepping back.
    if (pointer >= n) break;
  }
  return {};
}

std::string serialize_path(const Record& r) {
  // A list path writes "/" before each segment, so an empty list gives "", and the list ["a", "",
  // "b"] gives "/a//b".
  if (r.opaque_path) return r.opaque;
  std::string out;
  for (const std::string& segment : r.path) {
    out.push_back('/');
    out += segment;
  }
  return out;
}

}  // namespace

// Moves URLs in and out of the parser's working form.
class UrlBuilder {
 public:
  // Every field is moved or copied over, and then rebuild computes the full serialisation from
  // them.
  static Url to_url(Record&& r) {
    Url url;
    url.scheme_ = std::move(r.scheme);
    url.username_ = std::move(r.username);
    url.password_ = std::move(r.password);
    url.host_kind_ = r.host_kind;
    url.host_ = std::move(r.host);
    url.port_ = r.port;
    url.opaque_path_ = r.opaque_path;
    url.path_ = serialize_path(r);
    url.has_query_ = r.query.has_value();
    url.query_ = r.query ? std::move(*r.query) : std::string();
    url.has_fragment_ = r.fragment.has_value();
    url.fragment_ = r.fragment ? std::move(*r.fragment) : std::string();
    url.rebuild();
    return url;
  }

  static Record to_record(const Url& url) {
    Record r;
    r.scheme = url.scheme_;
    r.username = url.username_;
    r.password = url.password_;
    r.host_kind = url.host_kind_;
    r.host = url.host_;
    r.port = url.port_;
    r.opaque_path = url.opaque_path_;
    if (url.opaque_path_) {
      r.opaque = url.path_;
    } else if (!url.path_.empty()) {
      // A list path serialises as "/" before every segment, and no segment
      // holds a "/", so splitting gives the list back.
      std::string_view rest = std::string_view(url.path_).substr(1);
      for (;;) {
        const std::size_t slash = rest.find('/');
        r.path.emplace_back(rest.substr(0, slash));
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
      }
    }
    if (url.has_query_) r.query = url.query_;
    if (url.has_fragment_) r.fragment = url.fragment_;
    return r;
  }

  static std::expected<Url, ParseError> parse(std::string_view input,
                                              const Url* base) {
    std::optional<Record> base_record;
    // The base is converted to a Record on every call.
    if (base != nullptr) base_record = to_record(*base);
    Record r;
    auto ok = run_parser(prepare_input(input, true),
                         base_record ? &*base_record : nullptr, r,
                         std::nullopt);
    if (!ok) return std::unexpected(ok.error());
    return to_url(std::move(r));
  }

  static void set_path(Url& url, std::string_view path) {
    // URLs with an opaque path are left as they are. The query and fragment are untouched, because
    // the override keeps '?' and '#' inside the path.
    if (url.opaque_path_) return;
    Record r = to_record(url);
    r.path.clear();
    // The path is cleared first, so the new path replaces the old one. No base is given, and the
    // input is not trimmed.
    auto ok = run_parser(prepare_input(path, false), nullptr, r,
                         State::path_start);
    // The path start state never fails; keep the URL as it was if it did.
    if (!ok) return;
    url = to_url(std::move(r));
  }
};

std::expected<Url, ParseError> Url::parse(std::string_view input,
                                          const Url* base) {
  return UrlBuilder::parse(input, base);
}

void Url::rebuild() {
  std::string out = scheme_;
  out.push_back(':');
  if (host_kind_ != HostKind::none) {
    out += "//";
    // The credentials and the '@' are written only when either the username or the password is
    // non-empty. The ':' appears only with a password.
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) {
        out.push_back(':');
        out += password_;
      }
      out.push_back('@');
    }
    out += host_;
    if (port_) {
      out.push_back(':');
      out += std::to_string(*port_);
    }
  } else if (!opaque_path_ && path_.size() > 1 && path_[0] == '/' &&
             path_[1] == '/') {
    // Without "/." a path starting with an empty segment would read back
    // as a host.
    out += "/.";
  }
  out += path_;
  if (has_query_) {
    out.push_back('?');
    out += query_;
  }
  if (has_fragment_) {
    out.push_back('#');
    out += fragment_;
  }
  serialization_ = std::move(out);
}

std::string_view Url::scheme() const { return scheme_; }
std::string_view Url::username() const { return username_; }
std::string_view Url::password() const { return password_; }

std::optional<std::string_view> Url::host() const {
  if (host_kind_ == HostKind::none) return std::nullopt;
  return std::string_view(host_);
}

std::string_view Url::path() const { return path_; }

std::optional<std::string_view> Url::query() const {
  if (!has_query_) return std::nullopt;
  return std::string_view(query_);
}

std::optional<std::string_view> Url::fragment() const {
  if (!has_fragment_) return std::nullopt;
  return std::string_view(fragment_);
}

std::string Url::protocol() const { return scheme_ + ":"; }

std::string Url::api_host() const {
  if (host_kind_ == HostKind::none) return {};
  if (!port_) return host_;
  return host_ + ":" + std::to_string(*port_);
}

std::string Url::api_hostname() const { return host_; }

std::string Url::api_port() const {
  return port_ ? std::to_string(*port_) : std::string();
}

std::string Url::api_pathname() const { return path_; }

std::string Url::api_search() const {
  // A query that is present but empty reads as "", the same as no query; api_hash treats the
  // fragment the same way.
  if (!has_query_ || query_.empty()) return {};
  return "?" + query_;
}

std::string Url::api_hash() const {
  if (!has_fragment_ || fragment_.empty()) return {};
  return "#" + fragment_;
}

void Url::set_path(std::string_view path) { UrlBuilder::set_path(*this, path); }

void Url::append_query_pair(std::string_view name, std::string_view value) {
  std::string pair = form_urlencoded_byte_serialize(name);
  pair.push_back('=');
  pair += form_urlencoded_byte_serialize(value);
  // The encoded pair is joined with '&' only when a non-empty query exists; an empty or absent
  // query is replaced by the pair. rebuild keeps the serialisation in step.
  if (has_query_ && !query_.empty()) {
    query_.push_back('&');
    query_ += pair;
  } else {
    query_ = std::move(pair);
  }
  has_query_ = true;
  rebuild();
}

}  // namespace murravine::url
