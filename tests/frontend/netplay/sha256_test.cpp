// SHA-256 against FIPS 180-4's examples and coreutils' sha256sum; HMAC-SHA-256 against
// RFC 4231 and Python's hmac module, on bytes from a fixed generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "netplay/sha256.h"

namespace {

// Compares the SHA-256 and HMAC-SHA-256 functions with known digests, written as lower-case hex so
// that a failure prints readable text. The sha and mac helpers run the one-shot functions and pass
// the 32 result bytes through hex, while text, unhex and generated build the input bytes. Message
// and key sizes are chosen around the 64-byte block, where padding and key handling change. The
// chunked test relies on the one-shot digest, which the tests before it check against fixed
// values.
std::string hex(const uint8_t *p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// Reads two digits at a time; a single digit left at the end is ignored, and a pair that does not
// start with a hex digit makes std::stoi throw.
std::vector<uint8_t> unhex(const char *h)
{
    std::vector<uint8_t> out;
    for (; h[0] && h[1]; h += 2) out.push_back((uint8_t)std::stoi(std::string(h, 2), nullptr, 16));
    return out;
}

// x = x * 1103515245 + 12345, each byte the top 8 bits (the reference values were made
// with the same generator).
std::vector<uint8_t> generated(uint32_t seed, size_t n)
{
    std::vector<uint8_t> out(n);
    uint32_t x = seed;
    for (size_t i = 0; i < n; i++) {
        // Unsigned 32-bit arithmetic wraps, and the generator depends on that. Seed 8 gives
        // 8828134305, which wraps to 238199713, and its top byte is 0x0e.
        x = x * 1103515245u + 12345u;
        out[i] = (uint8_t)(x >> 24);
    }
    return out;
}

std::string sha(const std::vector<uint8_t> &data)
{
    uint8_t d[32];
    // For an empty vector data() may be null, with a size of 0.
    sha256_buffer(data.data(), data.size(), d);
    return hex(d, 32);
}

std::string mac(const std::vector<uint8_t> &key, const std::vector<uint8_t> &msg)
{
    uint8_t d[32];
    hmac_sha256(key.data(), key.size(), msg.data(), msg.size(), d);
    return hex(d, 32);
}

// The closing NUL is not part of the bytes, so "abc" gives three.
std::vector<uint8_t> text(const char *s) { return std::vector<uint8_t>(s, s + std::strlen(s)); }

}  // namespace

TEST(Sha256, FipsExamples)
{
    EXPECT_EQ(sha(text("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // This message has 56 bytes; the padding needs at least 9 more, which pushes it into a second
    // block.
    EXPECT_EQ(sha(text("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // A million bytes are exactly 15625 blocks, so the padding fills a block of its own.
    EXPECT_EQ(sha(std::vector<uint8_t>(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, MatchesSha256sumAcrossBlockEdges)
{
    struct Row {
        size_t n;
        const char *digest;
    };
    // Padding adds a marker byte and an 8-byte length: 55 + 9 = 64 still fits one block, while 56
    // needs two. 63, 64 and 65 lie around the block size itself, and 127 + 9 = 136 needs a third
    // block.
    const Row rows[] = {
        {0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {1, "4d7b3ef7300acf70c892d8327db8272f54434adbc61a4e130a563cb59a0d0f47"},
        {55, "c27d511997b451fcef60a382864237eed027bcaeea1d3d0d4ac59613d5af67b2"},
        {56, "4043313d91cb0abd92db6b1cbe95a0ee87e4fdb29fa6c2d0b612f09e245ea5f9"},
        {63, "a42dc6d083c6227f7cf1f5a5f6337646f258912bce25a90d6e7e6a9e5e1681f3"},
        {64, "20c1321420e07e398e78765df63b14faa2fc511cc10a2e6d29728ee1ba0fcbc8"},
        {65, "2c64ce49eb8515214ca5321c6e666140d92d1a72df0539aee778f2453aeb48c3"},
        {127, "574005b6b6219f2a64dcbfb21d632a6e24f6153b938374d0ed460b15066b5d05"},
        {1000, "a177475a8746091d536a637d4e0361d60b2522084d17f0be0807fd696f7fff15"},
        {5000, "ba0a7a803b38e2c46595fc5b5bb12507f305e29e270bc3b8f563f1e54aae129a"},
    };
    // The seed depends on the size, so a 65-byte message is not just the 64-byte one with a byte
    // added.
    for (const Row &r : rows) EXPECT_EQ(sha(generated((uint32_t)r.n + 7, r.n)), r.digest) << r.n << " bytes";
}

TEST(Sha256, UpdatesInChunksGiveTheOneShotDigest)
{
    // Seed 5007 and size 5000 are the same data as the last row of the table above.
    std::vector<uint8_t> data = generated(5007, 5000);
    // Sizes 63 and 65 drift against the block edge, 64 stays on it, and 1000 covers several blocks
    // in one update.
    for (size_t chunk : {1u, 3u, 63u, 64u, 65u, 1000u}) {
        Sha256Context c;
        sha256_init(&c);
        // The last chunk may be short: chunks of 63 cover 4977 bytes and leave 23.
        for (size_t at = 0; at < data.size(); at += chunk)
            sha256_update(&c, data.data() + at, std::min(chunk, data.size() - at));
        uint8_t d[32];
        sha256_final(&c, d);
        EXPECT_EQ(hex(d, 32), sha(data)) << "chunks of " << chunk;
    }
}

TEST(HmacSha256, Rfc4231)
{
    struct Row {
        std::vector<uint8_t> key, msg;
        const char *mac;
    };
    // The 131-byte keys are longer than a block, so HMAC hashes them to 32 bytes first; the
    // shorter ones are padded with zeros.
    const Row rows[] = {
        {std::vector<uint8_t>(20, 0x0b), text("Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {text("Jefe"), text("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::vector<uint8_t>(20, 0xaa), std::vector<uint8_t>(50, 0xdd),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {unhex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::vector<uint8_t>(50, 0xcd),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {std::vector<uint8_t>(131, 0xaa), text("Test Using Larger Than Block-Size Key - Hash Key First"),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {std::vector<uint8_t>(131, 0xaa),
         text("This is a test using a larger than block-size key and a larger than block-size data. The key "
              "needs to be hashed before being used by the HMAC algorithm."),
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const Row &r : rows) EXPECT_EQ(mac(r.key, r.msg), r.mac);
}

TEST(HmacSha256, MatchesPythonHmacWithEmptyAndBlockSizedKeys)
{
    struct Row {
        size_t key, msg;
        const char *mac;
    };
    // Key sizes 63, 64 and 65 lie around the switch: up to 64 bytes the key is used as it is, from
    // 65 on its hash is used.
    const Row rows[] = {
        {0, 33, "cbf1ae69219a44757489dda0ceda4b9c31939c34652676d4d323fabd4b9c2cbd"},
        {0, 0, "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
        {1, 33, "6cd571a9e62944352cd4e8709dd0f9131112e2efd8250b761c8c567fa3482dcc"},
        {63, 33, "0be43cb7f1a6b55ce315d5ce1a60ad301aefec7af5173d3b68f825e4cf817cf4"},
        {64, 100, "943fdcd38cae63c81a0ec195cc43396d19f29ef6617c6c307d7c4dab58c3a65a"},
        {65, 33, "1a5e3a7dbe334b5caf06322cc6ade4bcf1846a05c00d34ae529874770882db06"},
        {131, 200, "3055563f9f7c74f2dc6e6e6d96b952d136d55b171f48c37333fe4d4c917518d6"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(mac(generated((uint32_t)r.key + 100, r.key), generated((uint32_t)r.msg + 200, r.msg)), r.mac)
            << "key " << r.key << ", message " << r.msg;
}

TEST(DigestEqual, EveryByteCounts)
{
    uint8_t a[32] = {0}, b[32] = {0};
    EXPECT_TRUE(digest_equal(a, b, 32));
    // The first, a middle and the last byte are tried one at a time; each is set back to 0 so that
    // the next round again differs in a single byte.
    for (int i : {0, 17, 31}) {
        b[i] = 0x80;
        EXPECT_FALSE(digest_equal(a, b, 32)) << i;
        b[i] = 0;
    }
}
