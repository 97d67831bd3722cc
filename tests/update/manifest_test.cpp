// The update manifest as the launcher reads it: exact format, signature by
// the embedded key, version above the running one, size limit. Each row is
// signed here with a throwaway key pair, so a row refused for its format is
// refused for nothing else.
#include "update.h"
#include "support.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// A throwaway ECDSA P-256 key pair: the public half as the launcher embeds
// it, the pair to sign with.
struct KeyPair {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_KEY_HANDLE key = nullptr;
    BYTE publicKey[64] = {};

    bool make()
    {
        BYTE blob[sizeof(BCRYPT_ECCKEY_BLOB) + 64];
        ULONG length = 0;
        return BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0)) &&
               BCRYPT_SUCCESS(BCryptGenerateKeyPair(algorithm, &key, 256, 0)) &&
               BCRYPT_SUCCESS(BCryptFinalizeKeyPair(key, 0)) &&
               BCRYPT_SUCCESS(BCryptExportKey(key, nullptr, BCRYPT_ECCPUBLIC_BLOB, blob, sizeof blob, &length, 0)) &&
               length == sizeof blob && (memcpy(publicKey, blob + sizeof(BCRYPT_ECCKEY_BLOB), 64), true);
    }

    // "signature <r s in hex>" over the SHA-256 of `body`.
    std::string signatureLine(const std::string& body) const
    {
        Sha256 sha;
        BYTE digest[32], signature[64];
        ULONG length = 0;
        if (!sha256Begin(&sha) || !sha256Add(&sha, body.data(), static_cast<ULONG>(body.size())) ||
            !sha256End(&sha, digest) ||
            !BCRYPT_SUCCESS(BCryptSignHash(key, nullptr, digest, 32, signature, 64, &length, 0)) || length != 64)
            return "";
        std::string line = "signature ";
        for (BYTE b : signature) {
            line += "0123456789abcdef"[b >> 4];
            line += "0123456789abcdef"[b & 15];
        }
        return line;
    }
};

const char hashLine[] = "sha256 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08\n";

struct Row {
    const char* name;
    std::string body;           // what the signature covers
    bool otherKey;              // signed by a key the launcher does not embed
    std::string after;          // what follows the signature's hex ("\n" as it should)
    const char* changedFrom;    // replaced after signing
    const char* changedTo;
    bool accepted;
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

std::string body(const char* version, const char* size = "301205", const char* first = "vestral-update 1\n")
{
    return std::string(first) + "version " + version + "\nsize " + size + "\n" + hashLine;
}

// The running launcher is 1.9.0.
const Row rows[] = {
    {"a newer version", body("1.10.0"), false, "\n", nullptr, nullptr, true},
    {"four numbers", body("1.9.0.1"), false, "\n", nullptr, nullptr, true},
    {"64 MB exactly", body("2", "67108864"), false, "\n", nullptr, nullptr, true},
    {"signed with another key", body("1.10.0"), true, "\n", nullptr, nullptr, false},
    {"the version changed after signing", body("1.10.0"), false, "\n", "1.10.0", "1.11.0", false},
    {"the size changed after signing", body("1.10.0"), false, "\n", "301205", "301206", false},
    {"an older version", body("1.8.99"), false, "\n", nullptr, nullptr, false},
    {"the same version", body("1.9.0"), false, "\n", nullptr, nullptr, false},
    {"the same version in fewer numbers", body("1.9"), false, "\n", nullptr, nullptr, false},
    {"over 64 MB", body("2", "67108865"), false, "\n", nullptr, nullptr, false},
    {"five numbers", body("1.9.0.0.1"), false, "\n", nullptr, nullptr, false},
    {"a leading zero", body("1.09.1"), false, "\n", nullptr, nullptr, false},
    {"an empty number", body("1..10"), false, "\n", nullptr, nullptr, false},
    {"a letter in the version", body("1.10.1b"), false, "\n", nullptr, nullptr, false},
    {"a size with a sign", body("1.10.0", "+301205"), false, "\n", nullptr, nullptr, false},
    {"another format", body("1.10.0", "301205", "vestral-update 2\n"), false, "\n", nullptr, nullptr, false},
    {"CRLF line ends", "vestral-update 1\r\nversion 1.10.0\r\nsize 301205\r\n" + std::string(hashLine), false, "\n",
     nullptr, nullptr, false},
    {"lines out of order", "vestral-update 1\nsize 301205\nversion 1.10.0\n" + std::string(hashLine), false, "\n",
     nullptr, nullptr, false},
    {"uppercase hex", "vestral-update 1\nversion 1.10.0\nsize 301205\nsha256 "
                      "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08\n",
     false, "\n", nullptr, nullptr, false},
    {"a short hash", body("1.10.0"), false, "\n", "0a08\n", "0a0\n", false},
    {"no line end after the signature", body("1.10.0"), false, "", nullptr, nullptr, false},
    {"a sixth line", body("1.10.0"), false, "\nurl https://elsewhere.example/setup.exe\n", nullptr, nullptr, false},
    {"a second space", body("1.10.0"), false, "\n", "version ", "version  ", false},
    {"a tab for the space", "vestral-update 1\nversion\t1.10.0\nsize 301205\n" + std::string(hashLine), false,
     "\n", nullptr, nullptr, false},
};

class Manifest : public ::testing::TestWithParam<Row> {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(loadUpdateApi());
        ASSERT_TRUE(ours.make());
        ASSERT_TRUE(theirs.make());
    }
    static KeyPair ours, theirs;
};
KeyPair Manifest::ours, Manifest::theirs;

TEST_P(Manifest, IsAcceptedOnlyWhenExactSignedNewerAndSmallEnough)
{
    const Row& row = GetParam();
    std::string signature = (row.otherKey ? theirs : ours).signatureLine(row.body);
    ASSERT_FALSE(signature.empty());
    std::string text = row.body + signature + row.after;
    if (row.changedFrom) {
        size_t at = text.find(row.changedFrom);
        ASSERT_NE(std::string::npos, at);
        text.replace(at, strlen(row.changedFrom), row.changedTo);
    }
    UpdateSettings settings = {};
    settings.key = ours.publicKey;
    settings.version = "1.9.0";
    UpdateManifest manifest;
    ASSERT_EQ(row.accepted, acceptManifest(text.data(), text.size(), settings, &manifest)) << text;
    if (row.accepted) {
        size_t version = row.body.find("version ") + 8;
        EXPECT_EQ(row.body.substr(version, row.body.find('\n', version) - version), manifest.version);
        EXPECT_EQ(0x9f, manifest.sha256[0]);
        EXPECT_EQ(0x08, manifest.sha256[31]);
    }
}

INSTANTIATE_TEST_SUITE_P(UpdateManifest, Manifest, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row>& info) { return testCaseName(info.param.name); });

TEST(UpdateVersion, ComparesNumberByNumber)
{
    EXPECT_TRUE(versionAbove("1.10.0", "1.9.0"));
    EXPECT_FALSE(versionAbove("1.9.0", "1.10.0"));
    EXPECT_TRUE(versionAbove("2", "1.99.99.99"));
    EXPECT_TRUE(versionAbove("1.1.0.1", "1.1"));
    EXPECT_FALSE(versionAbove("1.1.0.0", "1.1"));
    EXPECT_TRUE(versionAbove("999999999", "999999998"));
    EXPECT_FALSE(versionAbove("1000000000", "1")) << "ten digits do not compare";
}

}  // namespace
