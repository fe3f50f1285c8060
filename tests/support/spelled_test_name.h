// Names for the cases of parameterised suites whose input text is the case
// itself (a Base64 text, an accelerator). CTest lists every case under its
// name, so the name must be readable and the same in every build.
#pragma once

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

namespace murravine::test {

// Letters and digits stay as they are; every other byte becomes a word
// between underscores ("Zg==" is "Zg_Eq_Eq", "Alt+F4" is "Alt_Plus_F4", the
// byte 0xC3 is "xC3"); the empty text is "empty". GoogleTest refuses two
// cases of one suite with the same name, so a clash cannot pass unnoticed.
inline std::string spelled_test_name(std::string_view text) {
  if (text.empty()) return "empty";
  std::string name;
  auto word = [&name](std::string_view w) {
    if (!name.empty() && name.back() != '_') name += '_';
    name += w;
    name += '_';
  };
  for (unsigned char c : text) {
    if (std::isalnum(c) && c < 0x80) {
      name += static_cast<char>(c);
      continue;
    }
    switch (c) {
      case '=': word("Eq"); break;
      case '+': word("Plus"); break;
      case '-': word("Minus"); break;
      case '/': word("Slash"); break;
      case '_': word("Underscore"); break;
      case '.': word("Dot"); break;
      case ':': word("Colon"); break;
      case ' ': word("Space"); break;
      case '\t': word("Tab"); break;
      case '\n': word("Newline"); break;
      default: {
        char hex[4];
        std::snprintf(hex, sizeof hex, "x%02X", c);
        word(hex);
      }
    }
  }
  if (name.back() == '_') name.pop_back();
  return name;
}

}  // namespace murravine::test
