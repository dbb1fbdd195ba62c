// The keys of a league: each BBS signs its packets with an Ed25519 secret
// key of its own, and the hub knows each member by the public half, given
// as one line: LEAGUE, TAB, BBS NAME, TAB, the key in base64.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::league {

inline constexpr std::size_t PublicKeySize = 32;
inline constexpr std::size_t SecretKeySize = 64;
inline constexpr std::size_t SignatureSize = 64;

using PublicKey = std::array<unsigned char, PublicKeySize>;

// Readies the library; false when the system cannot give it randomness.
bool cryptoReady();

std::string base64(std::string_view bytes);
// Nothing for text that is not base64 of exactly size bytes.
std::optional<std::string> fromBase64(std::string_view text, std::size_t size);

// A secret key file as it is read: whom it signs for and the key.
struct SecretKey {
    std::string league;
    std::string bbs;
    std::string secret; // SecretKeySize bytes
};

// A new key pair for bbs in league.
SecretKey newKey(const std::string& league, const std::string& bbs);
std::string keyFileText(const SecretKey& key);
// Nothing for a file that is not a key file or whose key is broken; why
// says which.
std::optional<SecretKey> readKeyFile(std::string_view text, std::string& why);

PublicKey publicKeyOf(const SecretKey& key);
// LEAGUE<TAB>BBS<TAB>KEY, without a line end.
std::string publicLine(const SecretKey& key);

// A member as one line of the members file names it.
struct Member {
    std::string league;
    std::string bbs;
    PublicKey key{};
};
// Nothing for a line that is not LEAGUE<TAB>BBS<TAB>KEY.
std::optional<Member> readPublicLine(std::string_view line);

std::string sign(std::string_view bytes, const SecretKey& key);
bool verifies(std::string_view bytes, std::string_view signature, const PublicKey& key);

// A short fingerprint of text, hexadecimal: for names that must differ
// where the texts differ.
std::string shortHash(std::string_view text);

// The names a league and a BBS may have: 1 to 40 bytes of printable UTF-8
// text, no TAB, no line end, not starting or ending with a blank.
bool goodName(std::string_view name);

} // namespace qm::league
