// Host parsing and serialisation: domains (through IDNA), IPv4 in all its
// number forms, IPv6 and the opaque hosts of non-special schemes.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "platform/url/url.h"

namespace murravine::url::detail {

struct ParsedHost {
  HostKind kind = HostKind::none;
  std::string serialized;  // IPv6 with its brackets
};

// `input` is valid UTF-8 without tabs or newlines. `is_opaque` is true for
// the hosts of non-special schemes.
std::expected<ParsedHost, ParseError> parse_host(std::string_view input,
                                                 bool is_opaque);

// Domain to ASCII as the URL parser does it (not strict): ASCII names are
// lower-cased ("xn--" labels included, unchecked), every other name goes
// through UTS #46 ToASCII (non-transitional) as the web engine does it; then
// a name that is empty or holds a forbidden domain character fails. Exposed
// for the tests.
std::expected<std::string, ParseError> domain_to_ascii(std::string_view domain);

// The Unicode version of the IDNA tables in use ("15.0"), which decides
// which code points a host may hold. For the tests and diagnostics.
std::string idna_unicode_version();

std::expected<std::uint32_t, ParseError> parse_ipv4(std::string_view input);
std::expected<std::array<std::uint16_t, 8>, ParseError> parse_ipv6(
    std::string_view input);
std::string serialize_ipv4(std::uint32_t address);
std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address);

bool ends_in_a_number(std::string_view domain);

}  // namespace murravine::url::detail
