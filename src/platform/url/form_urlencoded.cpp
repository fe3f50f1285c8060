/*
 * Reads and writes application/x-www-form-urlencoded text. Parsing splits the input on '&', skips
 * empty pieces, splits each piece at its first '=' and decodes both halves; serialising encodes
 * every byte of each name and value and joins the pairs with '&' and '='.
 */
#include <string>
#include <string_view>

#include "platform/url/percent_encode.h"
#include "platform/url/url.h"

namespace murravine::url {

namespace {

// '+' becomes a space before percent decoding, so an encoded "%2B" still yields a literal '+'.
std::string decode_form_part(std::string_view part) {
  std::string plus_as_space(part);
  for (char& c : plus_as_space) {
    if (c == '+') c = ' ';
  }
  return detail::repair_utf8(detail::percent_decode(plus_as_space));
}

}  // namespace

FormPairs form_urlencoded_parse(std::string_view input) {
  FormPairs pairs;
  std::size_t start = 0;
  // The <= test lets the text after a final '&' be read too; empty input yields no pairs.
  while (start <= input.size()) {
    std::size_t end = input.find('&', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view piece = input.substr(start, end - start);
    if (!piece.empty()) {
      const std::size_t eq = piece.find('=');
      // Only the first '=' splits: "a=b=c" gives name "a" and value "b=c", and "a" alone gives an
      // empty value.
      const std::string_view name = piece.substr(0, eq);
      const std::string_view value =
          eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
      pairs.emplace_back(decode_form_part(name), decode_form_part(value));
    }
    start = end + 1;
  }
  return pairs;
}

std::string form_urlencoded_byte_serialize(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (char ch : input) {
    if (ch == ' ') {
      out.push_back('+');
    } else {
      detail::percent_encode_append(out, std::string_view(&ch, 1),
                                    detail::EncodeSet::form_urlencoded);
    }
  }
  return out;
}

std::string form_urlencoded_serialize(const FormPairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out.push_back('&');
    out += form_urlencoded_byte_serialize(name);
    out.push_back('=');
    out += form_urlencoded_byte_serialize(value);
  }
  return out;
}

}  // namespace murravine::url
