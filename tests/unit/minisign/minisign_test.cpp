/*
 * Tests the reading of minisign public key and signature files and the verification of data
 * against them, using keys and signatures made by the minisign program through the test helpers. A
 * shared fixture makes two key pairs, a data file and two signatures of it, one per algorithm,
 * once per test suite. Each mutation case changes copies of the key file, signature file or data
 * and expects either success or one exact error text. Helpers split a file into lines, decode a
 * line as base64 so its bytes can be edited, and join the lines back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "minisign_tool.h"
#include "platform/base64/base64.h"
#include "platform/minisign/minisign_files.h"
#include "platform/minisign/verify.h"
#include "temp_dir.h"

namespace murravine::minisign {
namespace {

using test::KeyPair;

// What one verification gets: the key file, the signature file and the data.
struct Inputs {
  std::string key_file;
  std::string signature_file;
  std::string data;
};

// Parses the key file first, then the signature file, and verifies only when both parse; the first
// failure is returned as it is, so a broken key file hides any fault in the signature file.
std::expected<void, std::string> verify_texts(const Inputs& in) {
  auto key = PublicKey::from_file_text(in.key_file);
  if (!key) return std::unexpected(key.error());
  auto sig = SignatureFile::from_file_text(in.signature_file);
  if (!sig) return std::unexpected(sig.error());
  return verify(*key, *sig, in.data);
}

std::vector<std::string> lines_of(const std::string& text) {
  // Splits on line feeds, and a final line feed adds no empty line: "a\nb\n" and "a\nb" both give
  // {"a", "b"}, an empty text gives no lines, and carriage returns stay in the lines.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t nl = text.find('\n', start);
    // When no line feed is left, nl is npos and substr takes the rest of the text.
    lines.push_back(text.substr(start, nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

std::string join_lines(const std::vector<std::string>& lines) {
  // Every line gets a line feed, so passing a text through lines_of and join_lines also adds a
  // final line feed where there was none.
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// Decodes line `index`, lets `edit` change the bytes, encodes it again.
std::string edit_line_bytes(const std::string& text, std::size_t index,
                            const std::function<void(std::string&)>& edit) {
  auto lines = lines_of(text);
  // value() throws when the line is not base64 and at() throws when the line is missing, so an
  // edit aimed at a wrong line ends the test with an exception.
  std::string bytes = base64::decode(lines.at(index)).value();
  edit(bytes);
  lines[index] = base64::encode(bytes);
  return join_lines(lines);
}

std::string replace_line(const std::string& text, std::size_t index, const std::string& line) {
  auto lines = lines_of(text);
  lines.at(index) = line;
  return join_lines(lines);
}

class MinisignTest : public ::testing::Test {
 protected:
  // Runs before the first test of each suite on this fixture, MinisignMutation included, so every
  // suite gets keys of its own. Both signatures come from the signer over the same file and
  // comment; the one made with true as the last argument is kept as legacy_.
  static void SetUpTestSuite() {
    dir_ = new test::TempDir("minisign-test");
    signer_ = new KeyPair(test::make_key_pair(dir_->path(), "signer"));
    other_ = new KeyPair(test::make_key_pair(dir_->path(), "other"));
    test::write_file(data_file(), kData);
    prehashed_ = new std::string(test::sign_file(*signer_, data_file(), kComment));
    legacy_ = new std::string(test::sign_file(*signer_, data_file(), kComment, true));
  }
  // Deletes what SetUpTestSuite made, the directory object last, after the keys and signatures
  // made from its path.
  static void TearDownTestSuite() {
    delete prehashed_;
    delete legacy_;
    delete other_;
    delete signer_;
    delete dir_;
  }
  static std::filesystem::path data_file() { return dir_->path() / "package.tar.gz"; }

  static constexpr const char* kData = "the package bytes\n";
  // Trusted comment carried by every fixture signature; trusted_comment_changed alters only its
  // version field.
  static constexpr const char* kComment = "timestamp:1700000000\tfile:package.tar.gz\tversion:1.0.0";

  static test::TempDir* dir_;
  static KeyPair* signer_;
  static KeyPair* other_;
  static std::string* prehashed_;
  static std::string* legacy_;
};

test::TempDir* MinisignTest::dir_ = nullptr;
KeyPair* MinisignTest::signer_ = nullptr;
KeyPair* MinisignTest::other_ = nullptr;
std::string* MinisignTest::prehashed_ = nullptr;
std::string* MinisignTest::legacy_ = nullptr;

TEST_F(MinisignTest, ToolSignaturesOfBothAlgorithmsVerify) {
  // Both signatures must verify, and the first two decoded bytes of each signature line tell the
  // algorithms apart: "ED" for the prehashed one, "Ed" for the legacy one.
  for (const std::string* sig : {prehashed_, legacy_}) {
    const Inputs in{signer_->public_key_text, *sig, kData};
    const auto r = verify_texts(in);
    EXPECT_TRUE(r.has_value()) << r.error();
  }
  EXPECT_EQ(base64::decode(lines_of(*prehashed_).at(1)).value().substr(0, 2), "ED");
  EXPECT_EQ(base64::decode(lines_of(*legacy_).at(1)).value().substr(0, 2), "Ed");
}

TEST_F(MinisignTest, ReadsTheFieldsOfTheFiles) {
  const auto key = PublicKey::from_file_text(signer_->public_key_text).value();
  const auto sig = SignatureFile::from_file_text(*prehashed_).value();
  // The parsed signature carries the comment exactly as signed and names the same key id as the
  // key file.
  EXPECT_EQ(sig.trusted_comment, kComment);
  EXPECT_EQ(sig.record.key_id, key.record.key_id);
  EXPECT_EQ(sig.record.algorithm, kAlgorithmPrehashed);
  // minisign names the key by its id in the untrusted comment of the key file.
  EXPECT_EQ(lines_of(signer_->public_key_text).at(0),
            "untrusted comment: minisign public key " + key_id_hex(key.record.key_id));
}

// One key id in 16 starts with a zero digit, which minisign leaves out when
// it names the key: keys are made here until one turns up.
TEST_F(MinisignTest, NamesAKeyWhoseIdStartsWithZeroAsTheToolDoes) {
  std::optional<KeyPair> key;
  KeyId id{};
  // At most 1000 keys are made; with one in 16 qualifying, the chance that none does is
  // (15/16)^1000, about 1e-28.
  for (int made = 0; made < 1000 && !key; ++made) {
    KeyPair candidate = test::make_key_pair(dir_->path(), "leading-zero");
    id = PublicKey::from_file_text(candidate.public_key_text).value().record.key_id;
    if (id.back() < 0x10) key = std::move(candidate);  // the last byte is the first digits
  }
  ASSERT_TRUE(key.has_value()) << "none of 1000 keys had an id with a leading zero";
  // The id is stored least significant byte first, so a last byte below 0x10 makes the top hex
  // digit zero and key_id_hex prints fewer than 16 digits, as "F53C38280D97AE2" for a last byte of
  // 0x0f in the table below.
  EXPECT_LT(key_id_hex(id).size(), 16u);
  EXPECT_EQ(lines_of(key->public_key_text).at(0),
            "untrusted comment: minisign public key " + key_id_hex(id));
  // A key with a shortened name must still sign and verify like any other.
  const std::string signature = test::sign_file(*key, data_file(), kComment);
  const auto r = verify_texts({key->public_key_text, signature, kData});
  EXPECT_TRUE(r.has_value()) << r.error();
}

struct KeyIdCase {
  KeyId id;  // as the files hold it: least significant byte first
  const char* named;
};

TEST(KeyIdHex, NamesTheIdAsMinisignPrintsIt) {
  // Each id is listed in file order and named most significant byte first with leading zeros
  // dropped: {0x01, 0, ...} reads as "1", while a last byte of 0x10 gives all 16 digits.
  const KeyIdCase cases[] = {
      {{0xe3, 0xb2, 0xa3, 0xbf, 0x41, 0x1e, 0xda, 0xca}, "CADA1E41BFA3B2E3"},  // the release key
      {{0xe2, 0x7a, 0xd9, 0x80, 0x82, 0xc3, 0x53, 0x0f}, "F53C38280D97AE2"},
      {{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, "1"},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10}, "1000000000000000"},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(key_id_hex(c.id), c.named);
}

struct Mutation {
  const char* name;
  std::function<void(Inputs&, const KeyPair& other)> apply;
  std::optional<std::string> error;  // nothing: still verifies
};

// Lets GoogleTest print a failing case by its name instead of by the bytes of its std::function.
void PrintTo(const Mutation& m, std::ostream* os) { *os << m.name; }

class MinisignMutation : public MinisignTest,
                         public ::testing::WithParamInterface<Mutation> {};

TEST_P(MinisignMutation, GivesTheExpectedOutcome) {
  // Every mutation runs on fresh copies of both signatures; ASSERT_FALSE ends the test at the
  // first copy that verifies when it should not.
  for (const std::string* sig : {prehashed_, legacy_}) {
    Inputs in{signer_->public_key_text, *sig, kData};
    GetParam().apply(in, *other_);
    const auto r = verify_texts(in);
    if (GetParam().error) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), *GetParam().error);
    } else {
      EXPECT_TRUE(r.has_value()) << r.error();
    }
  }
}

// String copies of the error texts from verify.h, so that a case can hold one in its optional and
// compare it with r.error().
const std::string kEncoding(kInvalidEncoding);
const std::string kAlgorithm(kUnexpectedAlgorithm);
const std::string kOtherKey(kDifferentKey);
const std::string kFailed(kVerificationFailed);

INSTANTIATE_TEST_SUITE_P(
    Cases, MinisignMutation,
    ::testing::Values(
        Mutation{"tampered_package", [](Inputs& in, const KeyPair&) { in.data[0] ^= 1; },
                 kFailed},
        Mutation{"truncated_package", [](Inputs& in, const KeyPair&) { in.data.pop_back(); },
                 kFailed},
        Mutation{"other_key",
                 [](Inputs& in, const KeyPair& other) { in.key_file = other.public_key_text; },
                 kOtherKey},
        // Same key id, different key: only the cryptography can tell.
        Mutation{"other_key_same_id",
                 [](Inputs& in, const KeyPair& other) {
                   // Copies bytes 10 to 41 of the other key's record over the same bytes of the
                   // signer's record and leaves its first ten bytes, which begin with the
                   // algorithm tag, as they were; the expected text is a failed check, not a
                   // different key, so the ids still match.
                   const std::string other_key = base64::decode(lines_of(other.public_key_text)[1]).value();
                   in.key_file = edit_line_bytes(in.key_file, 1, [&](std::string& b) {
                     b.replace(10, 32, other_key.substr(10, 32));
                   });
                 },
                 kFailed},
        Mutation{"key_id_changed_in_signature",
                 [](Inputs& in, const KeyPair&) {
                   // Flipping byte 2 of the signature record changes the key id it names, so
                   // verification stops at the id comparison with the different-key text.
                   in.signature_file =
                       edit_line_bytes(in.signature_file, 1, [](std::string& b) { b[2] ^= 1; });
                 },
                 kOtherKey},
        Mutation{"signature_byte_flipped",
                 [](Inputs& in, const KeyPair&) {
                   // A flipped byte further into the record keeps the tag and id intact, so only
                   // the cryptographic check fails.
                   in.signature_file =
                       edit_line_bytes(in.signature_file, 1, [](std::string& b) { b[40] ^= 1; });
                 },
                 kFailed},
        Mutation{"trusted_comment_changed",
                 [](Inputs& in, const KeyPair&) {
                   // Only the version in the comment changes; the global signature covers the
                   // trusted comment, so verification fails.
                   in.signature_file = replace_line(
                       in.signature_file, 2,
                       "trusted comment: timestamp:1700000000\tfile:package.tar.gz\tversion:9.0.0");
                 },
                 kFailed},
        Mutation{"global_signature_flipped",
                 [](Inputs& in, const KeyPair&) {
                   in.signature_file =
                       edit_line_bytes(in.signature_file, 3, [](std::string& b) { b[0] ^= 1; });
                 },
                 kFailed},
        // Claiming the other algorithm does not verify either way round.
        Mutation{"algorithm_swapped",
                 [](Inputs& in, const KeyPair&) {
                   // Swaps only the case of the second tag byte, "ED" to "Ed" and back; the record
                   // still parses, but the data is then checked by the wrong algorithm and fails.
                   in.signature_file = edit_line_bytes(in.signature_file, 1, [](std::string& b) {
                     b[1] = b[1] == 'D' ? 'd' : 'D';
                   });
                 },
                 kFailed},
        Mutation{"unknown_signature_algorithm",
                 [](Inputs& in, const KeyPair&) {
                   // A first tag byte of 'X' names no known algorithm and gives the
                   // unexpected-algorithm text.
                   in.signature_file =
                       edit_line_bytes(in.signature_file, 1, [](std::string& b) { b[0] = 'X'; });
                 },
                 kAlgorithm},
        Mutation{"unknown_key_algorithm",
                 [](Inputs& in, const KeyPair&) {
                   // 'x' as the key's second tag byte is refused, yet 'D' in the next case still
                   // verifies, so a key is taken with either case of that letter.
                   in.key_file = edit_line_bytes(in.key_file, 1, [](std::string& b) { b[1] = 'x'; });
                 },
                 kAlgorithm},
        Mutation{"key_tag_with_capital_d",
                 [](Inputs& in, const KeyPair&) {
                   in.key_file = edit_line_bytes(in.key_file, 1, [](std::string& b) { b[1] = 'D'; });
                 },
                 std::nullopt},
        Mutation{"signature_record_one_byte_short",
                 [](Inputs& in, const KeyPair&) {
                   // A record one byte short or long is an encoding error, not a failed check: the
                   // record's length is fixed.
                   in.signature_file =
                       edit_line_bytes(in.signature_file, 1, [](std::string& b) { b.pop_back(); });
                 },
                 kEncoding},
        Mutation{"signature_record_one_byte_long",
                 [](Inputs& in, const KeyPair&) {
                   in.signature_file =
                       edit_line_bytes(in.signature_file, 1, [](std::string& b) { b += 'x'; });
                 },
                 kEncoding},
        Mutation{"key_record_one_byte_short",
                 [](Inputs& in, const KeyPair&) {
                   in.key_file = edit_line_bytes(in.key_file, 1, [](std::string& b) { b.pop_back(); });
                 },
                 kEncoding},
        Mutation{"global_signature_short",
                 [](Inputs& in, const KeyPair&) {
                   // The global signature has a fixed length too, so one byte less is an encoding
                   // error.
                   in.signature_file =
                       edit_line_bytes(in.signature_file, 3, [](std::string& b) { b.pop_back(); });
                 },
                 kEncoding},
        Mutation{"signature_line_not_base64",
                 [](Inputs& in, const KeyPair&) {
                   // '.' and '-' are not base64 characters, so the line is refused before any
                   // record is read.
                   in.signature_file = replace_line(in.signature_file, 1, "RUT.not-base64");
                 },
                 kEncoding},
        Mutation{"key_line_not_base64",
                 [](Inputs& in, const KeyPair&) { in.key_file = replace_line(in.key_file, 1, "%%"); },
                 kEncoding},
        Mutation{"trusted_comment_prefix_missing",
                 [](Inputs& in, const KeyPair&) {
                   // Dropping the first eight characters, "trusted ", leaves the line starting
                   // with "comment: ", which lacks the trusted comment prefix.
                   auto lines = lines_of(in.signature_file);
                   in.signature_file = replace_line(in.signature_file, 2, lines[2].substr(8));
                 },
                 kEncoding},
        Mutation{"signature_file_three_lines",
                 [](Inputs& in, const KeyPair&) {
                   // lines_of drops the empty piece after the final line feed, so pop_back removes
                   // the global signature line and leaves three.
                   auto lines = lines_of(in.signature_file);
                   lines.pop_back();
                   in.signature_file = join_lines(lines);
                 },
                 kEncoding},
        Mutation{"key_file_one_line",
                 [](Inputs& in, const KeyPair&) { in.key_file = lines_of(in.key_file)[0]; },
                 kEncoding},
        Mutation{"empty_signature_file", [](Inputs& in, const KeyPair&) { in.signature_file.clear(); },
                 kEncoding},
        // Files that went through a Windows editor still verify: the "\r" is
        // not part of the signed comment.
        Mutation{"crlf_line_ends",
                 [](Inputs& in, const KeyPair&) {
                   // Rebuilds the text with "\r\n" after every line, the last one included.
                   auto crlf = [](const std::string& t) {
                     std::string out;
                     for (const auto& l : lines_of(t)) out += l + "\r\n";
                     return out;
                   };
                   in.key_file = crlf(in.key_file);
                   in.signature_file = crlf(in.signature_file);
                 },
                 std::nullopt},
        // The deployment key file words its comment differently from the tool; only
        // the second line counts.
        Mutation{"key_comment_rewritten",
                 [](Inputs& in, const KeyPair&) {
                   in.key_file = replace_line(in.key_file, 0, "untrusted comment: anything at all");
                 },
                 std::nullopt},
        Mutation{"no_final_line_feed",
                 [](Inputs& in, const KeyPair&) { in.signature_file.pop_back(); }, std::nullopt}),
    [](const ::testing::TestParamInfo<Mutation>& info) { return std::string(info.param.name); });

// Our verdict agrees with the minisign program's on files it made.
TEST_F(MinisignTest, AgreesWithTheToolOnTamperedData) {
  // The tool must accept its own signature of the untouched file before its rejection of the
  // tampered one means anything.
  EXPECT_TRUE(test::minisign_accepts(*signer_, data_file(), *prehashed_));
  const auto tampered = dir_->path() / "tampered.tar.gz";
  // The tampered file is the data with one byte appended, while the signature is made afresh over
  // the untouched data file.
  test::write_file(tampered, std::string(kData) + "x");
  const auto sig = test::sign_file(*signer_, data_file(), kComment);
  EXPECT_FALSE(test::minisign_accepts(*signer_, tampered, sig));
  const Inputs in{signer_->public_key_text, sig, test::read_file(tampered)};
  // For the inputs the tool rejected, our verifier must give exactly the failed-check text.
  EXPECT_EQ(verify_texts(in).error(), kFailed);
}

}  // namespace
}  // namespace murravine::minisign
