/*
 * Tests verify_minisign and verify_minisign_file, which check archive bytes against a
 * base64-encoded minisign signature file with a MinisignPublicKey, and MinisignPublicKey::decode.
 * Key pairs and signatures come from test helpers that run the signing in a TempDir, in prehashed
 * or legacy form. The .minisig text they write is read back, edited and encoded again to build
 * altered or malformed inputs. The tests cover acceptance of both forms, refusal of another
 * signer's key, changed bytes, edited trusted comments, malformed files and trusted comments that
 * are not UTF-8. They also cover empty and multi-block files and key decoding.
 */
#include "test_tools.hpp"
#include "support/temp_dir.hpp"
#include "update/minisign.hpp"

#include <gtest/gtest.h>

namespace nomari::update {
namespace {

using test::SignatureAlgorithm;

// A view over the string's own bytes with no copy, so it is valid only while the string lives; a
// temporary argument lives until the end of the calling expression.
std::span<std::uint8_t const> bytes_of(std::string const& text)
{
    return { reinterpret_cast<std::uint8_t const*>(text.data()), text.size() };
}

// The signature file is plain text: tests edit it as text and encode again.
std::string signature_file_text(test::TempDir const& folder, std::string const& name)
{
    // Reads the .minisig file that the signing helper wrote beside the signed file.
    return test::read_file(folder.path() / (name + ".minisig"));
}

class MinisignVerification : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The explicit length of 25 keeps the 22-character text and the three bytes after it. The
        // 5000 'x' bytes that follow make the archive longer than a few bytes.
        m_archive = std::string("release archive bytes \x01\x02\x03", 25) + std::string(5000, 'x');
        m_archive_file = m_folder.write_file("update.tar.gz", m_archive);
        m_signer = test::MinisignKeyPair::generate(m_folder.path(), "signer");
        m_stranger = test::MinisignKeyPair::generate(m_folder.path(), "stranger");
        // value() assumes the freshly generated public key decodes.
        m_key = MinisignPublicKey::decode(m_signer.public_key_base64()).value();
    }

    test::TempDir m_folder;
    std::string m_archive;
    std::filesystem::path m_archive_file;
    test::MinisignKeyPair m_signer;
    test::MinisignKeyPair m_stranger;
    MinisignPublicKey m_key;
};

TEST_F(MinisignVerification, AcceptsPrehashedAndLegacySignaturesOfTheMinisignProgram)
{
    for (auto algorithm : { SignatureAlgorithm::Prehashed, SignatureAlgorithm::Legacy }) {
        auto signature = test::minisign_sign(m_archive_file, m_signer, algorithm);
        auto verified = verify_minisign(bytes_of(m_archive), signature, m_key);
        EXPECT_TRUE(verified.ok()) << verified.error().text;
        auto text = signature_file_text(m_folder, "update.tar.gz");
        // The tag tells the two forms apart: base64 of "ED" starts "RU", of "Ed" "RW".
        auto tag_start = text.substr(text.find('\n') + 1, 2);
        EXPECT_EQ(tag_start, algorithm == SignatureAlgorithm::Prehashed ? "RU" : "RW");
    }
}

TEST_F(MinisignVerification, RefusesForeignKeysTamperingAndEditedComments)
{
    for (auto algorithm : { SignatureAlgorithm::Prehashed, SignatureAlgorithm::Legacy }) {
        auto signed_by_stranger = test::minisign_sign(m_archive_file, m_stranger, algorithm);
        auto stranger_result = verify_minisign(bytes_of(m_archive), signed_by_stranger, m_key);
        ASSERT_FALSE(stranger_result.ok());
        EXPECT_NE(stranger_result.error().text.find("different key"), std::string::npos);

        auto signature = test::minisign_sign(m_archive_file, m_signer, algorithm, "version 2.0.0");
        auto tampered = m_archive;
        // Flips one bit in the middle byte; the next check appends one byte instead.
        tampered[tampered.size() / 2] ^= 0x20;
        EXPECT_FALSE(verify_minisign(bytes_of(tampered), signature, m_key).ok());
        EXPECT_FALSE(verify_minisign(bytes_of(m_archive + "x"), signature, m_key).ok());

        auto text = signature_file_text(m_folder, "update.tar.gz");
        auto comment_at = text.find("version 2.0.0");
        ASSERT_NE(comment_at, std::string::npos);
        auto edited = text;
        // 13 is the length of "version 2.0.0". The replacement has the same length, so only the
        // comment's content changes, and the global signature over it no longer matches.
        edited.replace(comment_at, 13, "version 9.9.9");
        auto edited_result = verify_minisign(bytes_of(m_archive), test::base64_encode(edited), m_key);
        ASSERT_FALSE(edited_result.ok());
        EXPECT_NE(edited_result.error().text.find("trusted comment"), std::string::npos);
    }
}

TEST_F(MinisignVerification, RefusesMalformedSignatureFiles)
{
    (void)test::minisign_sign(m_archive_file, m_signer, SignatureAlgorithm::Prehashed);
    auto text = signature_file_text(m_folder, "update.tar.gz");
    // Splits the text at each newline and drops any text after the last one. A signature file has
    // four lines: untrusted comment, signature, trusted comment and global signature.
    auto lines = [&] {
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (std::size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
            parts.push_back(text.substr(start, at - start));
        return parts;
    }();
    ASSERT_EQ(lines.size(), 4u);
    auto join = [](std::vector<std::string> const& parts) {
        std::string joined;
        for (auto const& part : parts)
            joined += part + "\n";
        return joined;
    };
    // Builds a copy with one line replaced, joined and encoded again as base64.
    auto replaced = [&](std::size_t index, std::string value) {
        auto copy = lines;
        copy[index] = std::move(value);
        return test::base64_encode(join(copy));
    };
    struct Case {
        char const* name;
        std::string signature;
    };
    Case const cases[] = {
        { "not base64", "not base64 at all!" },
        { "not UTF-8", test::base64_encode("\xff\xfe\n\xff\n") },
        { "three lines only", test::base64_encode(lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n") },
        { "short signature line", replaced(1, lines[1].substr(0, 40)) },
        { "unknown algorithm", replaced(1, "X" + lines[1].substr(1)) },
        { "no trusted comment label", replaced(2, "comment: test release") },
        { "short global signature", replaced(3, lines[3].substr(0, 40)) },
    };
    // The unchanged lines, joined again, must still verify, so each case below fails only because
    // of its own edit.
    EXPECT_TRUE(verify_minisign(bytes_of(m_archive), test::base64_encode(join(lines)), m_key).ok());
    for (auto const& c : cases)
        EXPECT_FALSE(verify_minisign(bytes_of(m_archive), c.signature, m_key).ok()) << c.name;
}

// The minisign program signs whatever bytes its trusted comment holds; the
// signature is genuine, yet a comment that is not well-formed UTF-8 is refused.
TEST_F(MinisignVerification, RefusesATrustedCommentThatIsNotWellFormedUtf8)
{
    struct Case {
        char const* name;
        std::string comment;
        bool accepted;
    };
    Case const cases[] = {
        { "Hangul and an emoji", "릴리스 2.0 \xF0\x9F\x9A\x80", true },
        { "an overlong slash", "version \xC0\xAF", false },
        { "an overlong three-byte form", "version \xE0\x80\xAF", false },
        { "a lone surrogate", "version \xED\xA0\x80", false },
        { "a lead byte past U+10FFFF", "version \xF5\x80\x80\x80", false },
        { "a code point past U+10FFFF", "version \xF4\x90\x80\x80", false },
    };
    for (auto const& c : cases) {
        auto signature = test::minisign_sign(m_archive_file, m_signer, SignatureAlgorithm::Prehashed, c.comment);
        // Confirms that the signing helper kept the comment bytes as given, so a refusal can only
        // come from the verifier.
        ASSERT_NE(signature_file_text(m_folder, "update.tar.gz").find(c.comment), std::string::npos) << c.name;
        auto verified = verify_minisign(bytes_of(m_archive), signature, m_key);
        EXPECT_EQ(verified.ok(), c.accepted) << c.name << (verified.ok() ? "" : ": " + verified.error().text);
    }
}

// The file is read in blocks (prehashed) or mapped (legacy): both must see
// exactly the signed bytes, whatever the file's size.
TEST_F(MinisignVerification, AFileIsCheckedAsItsBytesAre)
{
    // 600 KiB of varied bytes, so the prehashed reader has to go through several blocks.
    std::string multi_block;
    for (std::size_t i = 0; i < 600 * 1024; ++i)
        multi_block += static_cast<char>((i * 7919) >> 3);
    struct Content {
        char const* name;
        std::string bytes;
    };
    Content const contents[] = { { "small", m_archive }, { "empty", "" }, { "several blocks", multi_block } };
    for (auto algorithm : { SignatureAlgorithm::Prehashed, SignatureAlgorithm::Legacy }) {
        for (auto const& content : contents) {
            // Each round overwrites the same file names, so every check sees only that round's
            // content.
            auto file = m_folder.write_file("signed.bin", content.bytes);
            auto signature = test::minisign_sign(file, m_signer, algorithm);
            auto verified = verify_minisign_file(file, signature, m_key);
            EXPECT_TRUE(verified.ok()) << content.name << ": " << verified.error().text;

            auto stranger = verify_minisign_file(file, test::minisign_sign(file, m_stranger, algorithm), m_key);
            ASSERT_FALSE(stranger.ok()) << content.name;
            EXPECT_NE(stranger.error().text.find("different key"), std::string::npos) << stranger.error().text;

            auto longer = m_folder.write_file("longer.bin", content.bytes + "x");
            // An appended byte must fail even when the signed file is empty.
            EXPECT_FALSE(verify_minisign_file(longer, signature, m_key).ok()) << content.name;
            if (!content.bytes.empty()) {
                auto tampered = content.bytes;
                tampered.back() ^= 0x01;
                auto changed = verify_minisign_file(m_folder.write_file("tampered.bin", tampered), signature, m_key);
                ASSERT_FALSE(changed.ok()) << content.name;
                // Changing the last byte gives this specific message, not the "different key" one.
                EXPECT_NE(changed.error().text.find("does not match the archive"), std::string::npos);
            }
        }
    }
    auto signature = test::minisign_sign(m_archive_file, m_signer, SignatureAlgorithm::Prehashed);
    // A missing file is reported as a read failure and not as a signature mismatch.
    auto missing = verify_minisign_file(m_folder.path() / "missing.bin", signature, m_key);
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().text.find("could not read the update archive"), std::string::npos);
}

TEST(MinisignPublicKey, DecodesTheConfiguredFormAndRefusesOthers)
{
    test::TempDir folder;
    auto pair = test::MinisignKeyPair::generate(folder.path(), "k");
    auto file_text = test::read_file(pair.public_key_file);
    // decode takes base64 of the whole public key file, meaning its comment line and its key line
    // together.
    ASSERT_TRUE(MinisignPublicKey::decode(test::base64_encode(file_text)).ok());

    // The key line is the second line of the file, up to its newline.
    auto key_line = file_text.substr(file_text.find('\n') + 1);
    key_line = key_line.substr(0, key_line.find('\n'));
    struct Case {
        char const* name;
        std::string encoded;
    };
    // The wrong-algorithm case is a key line made only of 'A' bytes, so its tag is not one that
    // decode accepts.
    Case const cases[] = {
        { "the raw key line instead of the file", key_line },
        { "not base64", "@@@" },
        { "only a comment line", test::base64_encode("untrusted comment: x\n") },
        { "key line too short", test::base64_encode("untrusted comment: x\n" + key_line.substr(0, 20) + "\n") },
        { "wrong algorithm tag", test::base64_encode("untrusted comment: x\n" + test::base64_encode(std::string(42, 'A')) + "\n") },
        { "not UTF-8", test::base64_encode("\xc3\x28\n" + key_line + "\n") },
    };
    for (auto const& c : cases)
        EXPECT_FALSE(MinisignPublicKey::decode(c.encoded).ok()) << c.name;
}

}
}
