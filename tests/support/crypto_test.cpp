/*
 * Checks the hashing, encoding, comparison and password helpers of support/crypto, using fixed
 * expected outputs and round trips.
 */
#include "support/crypto.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>

namespace tarvelo::support {
namespace {

namespace fs = std::filesystem;

// The second HMAC key is 131 bytes, longer than SHA-256's 64-byte block, so that case goes through
// hashing the key first.
TEST(Crypto, Sha256AndHmacKnownValues) {
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // RFC 4231 case 2 (short key) and case 6 (key longer than the block).
  EXPECT_EQ(hex_encode(hmac_sha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(hex_encode(hmac_sha256(std::string(131, '\xaa'),
                                   "Test Using Larger Than Block-Size Key - Hash Key First")),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

// The file holds 200000 bytes plus a tail, so matching the in-memory digest shows the file is read
// to its end. A missing file must throw filesystem_error rather than yield a digest.
TEST(Crypto, Sha256OfAFileIsStreamed) {
  fs::path dir = fs::path(TARVELO_TEST_BUILD_DIR) / "test-homes" / "support" / "crypto";
  fs::create_directories(dir);
  std::string content(200000, 'x');
  content += "end";
  std::ofstream(dir / "big.bin", std::ios::binary) << content;
  EXPECT_EQ(sha256_file_hex(dir / "big.bin"), sha256_hex(content));
  EXPECT_THROW(sha256_file_hex(dir / "missing.bin"), fs::filesystem_error);
}

// 50 bytes encode to 67 characters without padding: 48 bytes give 64 characters and the last 2
// give 3. The bytes 0xfb 0xff produce '-' and '_', which shows the URL-safe alphabet is used.
// Padding is added only on request, and decoding accepts text with or without it.
TEST(Crypto, UrlSafeBase64) {
  std::string secret = random_bytes(50);
  ASSERT_EQ(secret.size(), 50u);
  // Two separate 50-byte draws are practically never equal, so this shows the bytes are not fixed.
  EXPECT_NE(secret, random_bytes(50));
  std::string text = urlsafe_b64encode(secret);
  EXPECT_EQ(text.size(), 67u);
  EXPECT_EQ(
      text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
      std::string::npos);
  EXPECT_EQ(urlsafe_b64decode(text), secret);
  EXPECT_EQ(urlsafe_b64encode("\xfb\xff", true), "-_8=");
  EXPECT_EQ(urlsafe_b64encode("\xfb\xff"), "-_8");
  EXPECT_EQ(urlsafe_b64decode("-_8="), "\xfb\xff");
  EXPECT_EQ(urlsafe_b64decode("-_8"), "\xfb\xff");
  EXPECT_EQ(urlsafe_b64decode(""), "");
  // The standard alphabet's '+' and '/', extra padding, a lone character, padding in the middle
  // and blanks are all refused.
  for (const char* bad : {"+/8=", "-_8==", "a", "ab=c", "ab c", "-_8=="})
    EXPECT_FALSE(urlsafe_b64decode(bad)) << bad;
}

// Strings of different lengths compare unequal, and two empty strings compare equal.
TEST(Crypto, ConstantTimeEquals) {
  EXPECT_TRUE(constant_time_equals("token", "token"));
  EXPECT_TRUE(constant_time_equals("", ""));
  EXPECT_FALSE(constant_time_equals("token", "tokeN"));
  EXPECT_FALSE(constant_time_equals("token", "token2"));
}

TEST(Crypto, PasswordHashRoundTrip) {
  // Uses libsodium's minimum cost so that each hash in this test stays fast.
  set_password_hash_cost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
  std::string hash = password_hash("Parole ar garumzīmēm");
  // The result is an argon2id encoded string. Each hash gets its own salt, so two hashes of one
  // password differ yet both verify. A malformed or empty hash verifies as false.
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
  EXPECT_NE(hash, password_hash("Parole ar garumzīmēm"));  // salted
  EXPECT_TRUE(password_verify(hash, "Parole ar garumzīmēm"));
  EXPECT_FALSE(password_verify(hash, "parole ar garumzīmēm"));
  EXPECT_FALSE(password_verify("not a hash", "x"));
  EXPECT_FALSE(password_verify("", ""));
}

}  // namespace
}  // namespace tarvelo::support
