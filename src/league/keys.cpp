/*
 * Makes, stores and reads the league's Ed25519 keys, and signs and checks bytes with them through
 * libsodium. A secret key is kept as a small text file and a public key as one TAB-separated line;
 * both readers decode base64 to an exact size and accept only names that goodName passes.
 * cryptoReady must have succeeded before a key is made.
 */
#include "league/keys.h"

#include "league/utf8.h"

#include <sodium.h>

#include <vector>

namespace qm::league {

namespace {

constexpr char KeyFileFirstLine[] = "qmrank-league secret key 1";

const unsigned char* bytesOf(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// The field after "name<TAB>" on a line of its own.
std::optional<std::string> field(std::string_view& rest, std::string_view name) {
    const auto end = rest.find('\n');
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view line = rest.substr(0, end);
    // The line is taken off rest even when its name turns out wrong, so a caller cannot try the
    // same line again under another name.
    rest.remove_prefix(end + 1);
    // The size test comes before the index, which would otherwise run past a line holding the bare
    // name. An empty value after the TAB still passes here.
    if (!line.starts_with(name) || line.size() <= name.size() || line[name.size()] != '\t') {
        return std::nullopt;
    }
    return std::string(line.substr(name.size() + 1));
}

} // namespace

bool cryptoReady() {
    return sodium_init() >= 0;
}

std::string base64(std::string_view bytes) {
    // The length counts the closing NUL: 32 bytes need 45 characters, 44 of them text.
    std::vector<char> text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL));
    sodium_bin2base64(text.data(), text.size(), bytesOf(bytes), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    return text.data();
}

std::optional<std::string> fromBase64(std::string_view text, std::size_t size) {
    std::string bytes(size + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // Given a place for end, libsodium can stop at a character that is not base64 without failing,
    // so end must be seen to have reached the end of the text.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                          text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size() || length != size) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

SecretKey newKey(const std::string& league, const std::string& bbs) {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    std::string secret(crypto_sign_SECRETKEYBYTES, '\0');
    // The public half is not returned: libsodium's secret key carries it, and publicKeyOf takes it
    // from there.
    crypto_sign_keypair(publicKey, reinterpret_cast<unsigned char*>(secret.data()));
    return {league, bbs, secret};
}

std::string keyFileText(const SecretKey& key) {
    return std::string(KeyFileFirstLine) + "\nleague\t" + key.league + "\nbbs\t" + key.bbs +
           "\nsecret\t" + base64(key.secret) + "\n";
}

std::optional<SecretKey> readKeyFile(std::string_view text, std::string& why) {
    std::string_view rest = text;
    if (!rest.starts_with(std::string(KeyFileFirstLine) + "\n")) {
        why = "not a league key file";
        return std::nullopt;
    }
    // sizeof counts the literal's NUL, which stands in for the newline: 26 characters and 1 make
    // 27.
    rest.remove_prefix(sizeof KeyFileFirstLine);
    SecretKey key;
    const auto league = field(rest, "league");
    const auto bbs = field(rest, "bbs");
    const auto secret = field(rest, "secret");
    const auto bytes = secret ? fromBase64(*secret, SecretKeySize) : std::nullopt;
    // The fields must come in the order keyFileText writes them, with nothing after the secret's
    // line.
    if (!league || !bbs || !bytes || !rest.empty() || !goodName(*league) || !goodName(*bbs)) {
        why = "a league key file that is broken";
        return std::nullopt;
    }
    return SecretKey{*league, *bbs, *bytes};
}

PublicKey publicKeyOf(const SecretKey& key) {
    PublicKey publicKey{};
    crypto_sign_ed25519_sk_to_pk(publicKey.data(), bytesOf(key.secret));
    return publicKey;
}

std::string publicLine(const SecretKey& key) {
    const PublicKey publicKey = publicKeyOf(key);
    return key.league + "\t" + key.bbs + "\t" +
           base64(
               std::string_view(reinterpret_cast<const char*>(publicKey.data()), publicKey.size()));
}

std::optional<Member> readPublicLine(std::string_view line) {
    const auto first = line.find('\t');
    // Without a first TAB, second is npos too, so one test covers both. A third TAB would land in
    // the key's text and fail as base64.
    const auto second = first == std::string_view::npos ? first : line.find('\t', first + 1);
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    Member member{std::string(line.substr(0, first)),
                  std::string(line.substr(first + 1, second - first - 1)),
                  {}};
    const auto key = fromBase64(line.substr(second + 1), PublicKeySize);
    if (!key || !goodName(member.league) || !goodName(member.bbs)) {
        return std::nullopt;
    }
    std::copy(key->begin(), key->end(), member.key.begin());
    return member;
}

std::string sign(std::string_view bytes, const SecretKey& key) {
    std::string signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         bytesOf(bytes), bytes.size(), bytesOf(key.secret));
    return signature;
}

bool verifies(std::string_view bytes, std::string_view signature, const PublicKey& key) {
    // libsodium reads 64 bytes of signature without being told a length, so the size test must
    // come first.
    return signature.size() == crypto_sign_BYTES &&
           crypto_sign_verify_detached(bytesOf(signature), bytesOf(bytes), bytes.size(),
                                       key.data()) == 0;
}

std::string shortHash(std::string_view text) {
    unsigned char hash[8];
    crypto_generichash(hash, sizeof hash, bytesOf(text), text.size(), nullptr, 0);
    char hex[sizeof hash * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return hex;
}

bool goodName(std::string_view name) {
    if (name.empty() || name.size() > 40 || name.front() == ' ' || name.back() == ' ' ||
        !validUtf8(name)) {
        return false;
    }
    for (const char c : name) {
        // As a signed char, a byte of 0x80 or more would be negative and fall below 0x20, refusing
        // names with non-ASCII letters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            return false;
        }
    }
    return true;
}

} // namespace qm::league
