#pragma once
// The general-functions library (stand-in of the maker's SundryLib): the two
// calls that turn a stored mailbox password back into the password.
//
//   const char* FstGn_Desempaquetar(const char* stored);
//   const char* FStGn_DesencriptaClave(const char* scrambled);
//
// C linkage, 8-bit text in and out (the caller's text is only read). The
// text returned belongs to the library: it stays valid until the next call
// of either function on the same thread and must not be freed or written.
// A text that is not of the form below gives an empty text.
//
// Our packing (passwords packed by real installations cannot be read):
//   scrambled  = the password's bytes, byte i XOR ((0x5A + 7 * i) & 0xFF),
//                written as upper-case hexadecimal;
//   stored     = "`" + base64("~" + scrambled).
// FstGn_Desempaquetar(stored) gives "~" + scrambled (the caller drops the
// first character), FStGn_DesencriptaClave(scrambled) the password.
// SundryPack below makes a stored value, for tests and set-up tools.
//
// The library journals each call by name only: no argument or result.

#include <string>

namespace sundry {

inline unsigned char SundryKeyByte(std::size_t i)
{
    return static_cast<unsigned char>((0x5A + 7 * i) & 0xFF);
}

inline std::string SundryScramble(const std::string& password)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (std::size_t i = 0; i < password.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(password[i]) ^ SundryKeyByte(i);
        hex += digits[b >> 4];
        hex += digits[b & 0x0F];
    }
    return hex;
}

inline std::string SundryBase64(const std::string& bytes)
{
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        out += table[v >> 18 & 63];
        out += table[v >> 12 & 63];
        out += table[v >> 6 & 63];
        out += table[v & 63];
    }
    if (i + 1 == bytes.size()) {
        const unsigned v = (unsigned char)bytes[i] << 16;
        out += table[v >> 18 & 63];
        out += table[v >> 12 & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        out += table[v >> 18 & 63];
        out += table[v >> 12 & 63];
        out += table[v >> 6 & 63];
        out += '=';
    }
    return out;
}

// The stored form of a password.
inline std::string SundryPack(const std::string& password)
{
    return "`" + SundryBase64("~" + SundryScramble(password));
}

}  // namespace sundry
