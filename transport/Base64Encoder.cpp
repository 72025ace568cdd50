/*
 * Encodes bytes as base64 in lines built from kBase64LineBytes input bytes each, every line ended
 * by CR LF. Each full 3-byte group gives four characters. Only the last, shorter line can end in
 * "=" padding, because 57 is a multiple of 3.
 */
#include "transport/Base64Encoder.h"

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

void EncodeBase64Lines(std::string_view bytes, std::string& out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    std::size_t start = out.size();
    // This is an upper bound. For example, 57 bytes reserve 76+4 = 80 characters but use 78, and
    // the resize at the end trims the rest. Empty input reserves 2 and trims back to nothing.
    out.resize(start + (n + 2) / 3 * 4 + (n / kBase64LineBytes + 1) * 2);
    char* o = out.data() + start;
    while (n > 0) {
        std::size_t line = n < kBase64LineBytes ? n : kBase64LineBytes;
        std::size_t i = 0;
        for (; i + 3 <= line; i += 3) {
            unsigned v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
            *o++ = kAlphabet[v >> 18];
            *o++ = kAlphabet[(v >> 12) & 63];
            *o++ = kAlphabet[(v >> 6) & 63];
            *o++ = kAlphabet[v & 63];
        }
        // One byte left over makes two characters and "==". Two bytes make three characters and
        // "=".
        if (line - i == 1) {
            unsigned v = p[i] << 16;
            *o++ = kAlphabet[v >> 18];
            *o++ = kAlphabet[(v >> 12) & 63];
            *o++ = '=';
            *o++ = '=';
        } else if (line - i == 2) {
            unsigned v = (p[i] << 16) | (p[i + 1] << 8);
            *o++ = kAlphabet[v >> 18];
            *o++ = kAlphabet[(v >> 12) & 63];
            *o++ = kAlphabet[(v >> 6) & 63];
            *o++ = '=';
        }
        *o++ = '\r';
        *o++ = '\n';
        p += line;
        n -= line;
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
}
