#pragma once

// Keys built to collide in the toolkit's seeded string hash, as a peer could build them
// offline: on x86-64 with SSE4.2, Qt 5's qHash(QStringView, seed) is a CRC32C of the UTF-16
// bytes started at the seed, without a final inversion, so it is affine in the bytes. Two
// keys of one length whose difference has a CRC of 0 (started at 0) then hash alike for
// every seed. The keys are made of the letters p to s, which differ in their two lowest
// bits only: each letter leaves two bits free, and the difference vectors with a zero CRC
// form the kernel of a linear map from those bits to the CRC's 32 bits, found here by
// Gaussian elimination over GF(2). Shared by the tests and the benchmark that feed them to
// the JSON reader.

#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstdint>

namespace collidingkeys {

// Letters per key: 52 free bits against the CRC's 32 leave a kernel of at least 20 bits,
// so up to 2^20 keys.
constexpr int Letters = 26;

// The CRC32C (reflected polynomial 0x82F63B78) of `bytes`, started at `crc`, without the
// inversions before and after: what the SSE4.2 instruction computes.
inline uint32_t crc32c(uint32_t crc, const QByteArray &bytes)
{
    for (const char c : bytes) {
        crc ^= uint8_t(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (crc & 1 ? 0x82F63B78u : 0);
    }
    return crc;
}

// A basis of the difference vectors (bit 2i + b: bit b of letter i) whose CRC is 0.
inline QVector<uint64_t> kernel()
{
    const int bits = 2 * Letters;
    // The CRC of each free bit alone, in the UTF-16 little-endian bytes of a key.
    QVector<uint32_t> column(bits);
    for (int j = 0; j < bits; ++j) {
        QByteArray bytes(2 * Letters, '\0');
        bytes[2 * (j / 2)] = char(1 << (j % 2));
        column[j] = crc32c(0, bytes);
    }
    // Row reduction of the 32 x 52 matrix; each column also carries the combination of
    // free bits it now stands for.
    QVector<uint64_t> combination(bits);
    for (int j = 0; j < bits; ++j)
        combination[j] = uint64_t(1) << j;
    QVector<bool> pivot(bits, false);
    for (int row = 0; row < 32; ++row) {
        int chosen = -1;
        for (int j = 0; j < bits && chosen < 0; ++j) {
            if (!pivot[j] && (column[j] >> row & 1))
                chosen = j;
        }
        if (chosen < 0)
            continue;
        pivot[chosen] = true;
        for (int j = 0; j < bits; ++j) {
            if (j != chosen && (column[j] >> row & 1)) {
                column[j] ^= column[chosen];
                combination[j] ^= combination[chosen];
            }
        }
    }
    // Every column reduced to 0 is a combination of free bits whose CRC is 0.
    QVector<uint64_t> basis;
    for (int j = 0; j < bits; ++j) {
        if (column[j] == 0)
            basis << combination[j];
    }
    return basis;
}

// `count` distinct keys (at most 2^20) of `Letters` letters that all hash alike.
inline QVector<QByteArray> keys(int count)
{
    const QVector<uint64_t> basis = kernel();
    QVector<QByteArray> made;
    made.reserve(count);
    for (int n = 0; n < count; ++n) {
        uint64_t difference = 0;
        for (int b = 0; b < basis.size(); ++b) {
            if (n >> b & 1)
                difference ^= basis[b];
        }
        QByteArray key(Letters, 'p');
        for (int i = 0; i < Letters; ++i)
            key[i] = char('p' + (difference >> (2 * i) & 3));
        made << key;
    }
    return made;
}

// An object of `keys` as its members, each holding its index; `last` (a member's text, such
// as "\"k\":0") at the end when it is not empty.
inline QByteArray object(const QVector<QByteArray> &keys, const QByteArray &last = QByteArray())
{
    QByteArray json = "{";
    json.reserve(keys.size() * (Letters + 10) + last.size() + 2);
    for (int i = 0; i < keys.size(); ++i)
        json += (i ? ",\"" : "\"") + keys[i] + "\":" + QByteArray::number(i);
    if (!last.isEmpty())
        json += (keys.isEmpty() ? "" : ",") + last;
    return json + "}";
}

} // namespace collidingkeys
